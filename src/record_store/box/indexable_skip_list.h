#pragma once
// An ordered map from key to frame on a skip list of at most 12 levels.
#include "record_store/binary/frame.h"

#include <array>
#include <random>
#include <vector>

namespace record_store {

class IndexableSkipList
{
public:
    static constexpr int kMaxHeight = 12;

    IndexableSkipList();
    ~IndexableSkipList();
    IndexableSkipList(const IndexableSkipList &) = delete;
    IndexableSkipList &operator=(const IndexableSkipList &) = delete;

    FramePtr get(const Key &key) const;
    // Returns the frame that was there before, or null.
    FramePtr insert(const Key &key, FramePtr frame);
    FramePtr remove(const Key &key);
    void clear();

    qsizetype length() const { return m_length; }
    int height() const { return m_height; }
    std::vector<Key> keys() const;
    std::vector<FramePtr> values() const;
    template<typename F>
    void forEach(F &&fn) const
    {
        for (Node *n = m_head.next[0]; n; n = n->next()[0])
            fn(n->key, n->value);
    }

private:
    // A node and its links are one allocation: the links follow the node.
    struct Node
    {
        Key key;
        FramePtr value;
        int levels;
        Node **next() { return reinterpret_cast<Node **>(this + 1); }
        static Node *create(const Key &key, FramePtr value, int levels);
        static void destroy(Node *node);
    };
    static_assert(sizeof(Node) % alignof(Node *) == 0);
    struct Head
    {
        std::array<Node *, kMaxHeight> next{};
    };
    Node *findNode(const Key &key) const;
    Node **links(Node *node) { return node ? node->next() : m_head.next.data(); }
    int randomLevel();

    Head m_head;
    int m_height = 1;
    qsizetype m_length = 0;
    std::mt19937 m_random;
    uint32_t m_bits = 0;
    int m_bitsLeft = 0;
};

} // namespace record_store
