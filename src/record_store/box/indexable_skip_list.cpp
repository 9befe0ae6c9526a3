/*
 * Keeps frames sorted by key in linked lists stacked in levels: level 0 links every node, and each
 * higher level about half of the nodes below it. A search starts at the top level in use and drops
 * a level when the next key is not smaller, which takes logarithmic time on average. insert and
 * remove also note the predecessor on each level, because those are the links they must change.
 */
#include "record_store/box/indexable_skip_list.h"

#include <QRandomGenerator>
#include <algorithm>
#include <new>

namespace record_store {

// A node with three levels gets room for three pointers right after it; they are cleared here
// because raw memory starts with undefined content.
IndexableSkipList::Node *IndexableSkipList::Node::create(const Key &key, FramePtr value, int levels)
{
    void *memory = ::operator new(sizeof(Node) + sizeof(Node *) * size_t(levels));
    Node *node = new (memory) Node{key, std::move(value), levels};
    std::fill_n(node->next(), levels, nullptr);
    return node;
}

// Calls the destructor by hand because create used placement new on raw memory. Unlinking the node
// is up to the caller.
void IndexableSkipList::Node::destroy(Node *node)
{
    node->~Node();
    ::operator delete(node);
}

IndexableSkipList::IndexableSkipList()
    : m_random(QRandomGenerator::global()->generate())
{}

IndexableSkipList::~IndexableSkipList() { clear(); }

// Counts zero bits up to the first one bit: 0, 0, 1 gives level 2, so three links. Each level is
// half as likely as the one below, up to the cap of 11. One 32-bit draw is used up bit by bit over
// several calls.
int IndexableSkipList::randomLevel()
{
    auto bit = [this] {
        if (m_bitsLeft == 0) {
            m_bits = m_random();
            m_bitsLeft = 32;
        }
        const int b = int(m_bits & 1u);
        m_bits >>= 1;
        --m_bitsLeft;
        return b;
    };
    int level = 0;
    while (bit() == 0 && level < kMaxHeight - 1)
        ++level;
    return level;
}

IndexableSkipList::Node *IndexableSkipList::findNode(const Key &key) const
{
    Node *const *next = m_head.next.data();
    for (int level = m_height - 1; level >= 0; --level) {
        // A node reached on this level has links for it and for the levels below, so the index
        // stays in range.
        while (next[level] && defaultKeyComparator(next[level]->key, key) < 0)
            next = next[level]->next();
    }
    Node *candidate = next[0];
    return candidate && defaultKeyComparator(candidate->key, key) == 0 ? candidate : nullptr;
}

FramePtr IndexableSkipList::get(const Key &key) const
{
    Node *n = findNode(key);
    return n ? n->value : nullptr;
}

FramePtr IndexableSkipList::insert(const Key &key, FramePtr frame)
{
    // Find the predecessor on every level in use.
    std::array<Node *, kMaxHeight> update{};
    Node *current = nullptr; // null stands for the head
    for (int level = m_height - 1; level >= 0; --level) {
        Node *const *next = current ? current->next() : m_head.next.data();
        while (next[level] && defaultKeyComparator(next[level]->key, key) < 0) {
            current = next[level];
            next = current->next();
        }
        update[size_t(level)] = current;
    }
    Node *candidate = current ? current->next()[0] : m_head.next[0];
    if (candidate && defaultKeyComparator(candidate->key, key) == 0) {
        // An existing key keeps its node and links; only the frame is swapped, so the length
        // stays.
        FramePtr old = std::move(candidate->value);
        candidate->value = std::move(frame);
        return old;
    }
    int level = randomLevel();
    // The list grows by at most one level: at height 3 (levels 0 to 2) a drawn 7 becomes 3, where
    // the head is the only predecessor.
    if (level >= m_height) {
        level = m_height;
        update[size_t(level)] = nullptr; // the head
        ++m_height;
    }
    Node *node = Node::create(key, std::move(frame), level + 1);
    for (int l = level; l >= 0; --l) {
        Node **prevLinks = links(update[size_t(l)]);
        // The new node takes over the link before the predecessor is pointed at it; the other
        // order would lose the rest of the list.
        node->next()[l] = prevLinks[l];
        prevLinks[l] = node;
    }
    ++m_length;
    return nullptr;
}

FramePtr IndexableSkipList::remove(const Key &key)
{
    std::array<Node *, kMaxHeight> update{};
    Node *current = nullptr;
    for (int level = m_height - 1; level >= 0; --level) {
        Node *const *next = current ? current->next() : m_head.next.data();
        while (next[level] && defaultKeyComparator(next[level]->key, key) < 0) {
            current = next[level];
            next = current->next();
        }
        update[size_t(level)] = current;
    }
    Node *node = current ? current->next()[0] : m_head.next[0];
    if (!node || defaultKeyComparator(node->key, key) != 0)
        return nullptr;
    const int nodeLevels = node->levels;
    for (int l = 0; l < nodeLevels; ++l) {
        Node **prevLinks = links(update[size_t(l)]);
        if (prevLinks[l] == node)
            prevLinks[l] = node->next()[l];
    }
    // The top level is given up once the head links nothing there, but level 0 stays.
    if (nodeLevels == m_height && m_height > 1 && !m_head.next[size_t(m_height - 1)])
        --m_height;
    --m_length;
    FramePtr value = std::move(node->value);
    Node::destroy(node);
    return value;
}

void IndexableSkipList::clear()
{
    Node *n = m_head.next[0];
    while (n) {
        // Read before destroy frees the node that holds it.
        Node *next = n->next()[0];
        Node::destroy(n);
        n = next;
    }
    m_head.next.fill(nullptr);
    m_height = 1;
    m_length = 0;
}

std::vector<Key> IndexableSkipList::keys() const
{
    std::vector<Key> out;
    out.reserve(size_t(m_length));
    forEach([&](const Key &k, const FramePtr &) { out.push_back(k); });
    return out;
}

std::vector<FramePtr> IndexableSkipList::values() const
{
    std::vector<FramePtr> out;
    out.reserve(size_t(m_length));
    forEach([&](const Key &, const FramePtr &f) { out.push_back(f); });
    return out;
}

} // namespace record_store
