/*
 * Hands out memory for decoded values by moving a pointer through large regions, so a single part
 * is never given back to the system on its own. Allocations come first, then finish() trims the
 * last region and calls drop(); the regions themselves go together in the destructor, which runs
 * no destructors for what was placed in them.
 */
#include "record_store/binary/value_arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace record_store::detail {

namespace {
constexpr size_t kMinRegion = size_t(64) << 10;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }
} // namespace

// A negative estimate counts as zero, and the first region is at least 64 KB.
ValueArena::ValueArena(qint64 expectedBytes)
    : m_nextRegionSize(std::max(kMinRegion, size_t(std::max<qint64>(expectedBytes, 0))))
{}

ValueArena::~ValueArena()
{
    for (const Region &r : m_regions) {
#if defined(Q_OS_LINUX)
        if (r.mapped) {
            munmap(r.base, r.size);
            continue;
        }
#endif
        std::free(r.base);
    }
}

void ValueArena::addRegion(size_t atLeast)
{
    // Each call shrinks the next size again: an estimate of 8 MB gives regions of 8 MB, 2 MB, 512
    // KB, 128 KB, then 64 KB. A larger single request overrides this.
    size_t size = std::max(m_nextRegionSize, atLeast);
    // Later regions are a quarter of the first: the estimate was close.
    m_nextRegionSize = std::max(kMinRegion, m_nextRegionSize / 4);
#if defined(Q_OS_LINUX)
    if (size >= kHugePage) {
        // Large regions on huge pages where the system allows: one fault
        // instead of 512 for every 2 MB touched.
        size = roundUp(size, kHugePage);
        // The extra 2 MB guarantees an aligned start inside the mapping; the unused front and tail
        // are unmapped below. A 3 MB request becomes 4 MB, cut from a 6 MB span.
        const size_t span = size + kHugePage;
        void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        char *raw = static_cast<char *>(p);
        char *aligned = reinterpret_cast<char *>(roundUp(reinterpret_cast<uintptr_t>(raw), kHugePage));
        if (aligned > raw)
            munmap(raw, size_t(aligned - raw));
        const size_t tail = size_t((raw + span) - (aligned + size));
        if (tail)
            munmap(aligned + size, tail);
        madvise(aligned, size, MADV_HUGEPAGE);
        m_regions.push_back({aligned, size, true});
        m_next = aligned;
        m_end = aligned + size;
        return;
    }
#endif
    char *p = static_cast<char *>(std::malloc(size));
    if (!p)
        throw std::bad_alloc();
    m_regions.push_back({p, size, false});
    m_next = p;
    m_end = p + size;
}

void *ValueArena::allocate(size_t n)
{
    n = alignedSize(n);
    // Both pointers start equal, or a region's leftover is too small; that leftover is abandoned,
    // since a part must be contiguous.
    if (size_t(m_end - m_next) < n)
        addRegion(n);
    void *p = m_next;
    m_next += n;
    m_usedBytes += qint64(n);
    // One reference for each part handed out, whatever its size.
    m_refs.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void ValueArena::finish()
{
#if defined(Q_OS_LINUX)
    if (!m_regions.empty() && m_regions.back().mapped) {
        Region &last = m_regions.back();
        // The page holding the last used byte must stay: 5,000 bytes used keep 8,192.
        char *keepEnd = reinterpret_cast<char *>(roundUp(reinterpret_cast<uintptr_t>(m_next), kPage));
        if (keepEnd < last.base + last.size) {
            munmap(keepEnd, size_t(last.base + last.size - keepEnd));
            last.size = size_t(keepEnd - last.base);
            // An emptied entry must go, or the destructor would unmap it again.
            if (last.size == 0)
                m_regions.pop_back();
        }
    }
#endif
    m_next = m_end = nullptr; // nothing more is handed out
    drop();
}

// With 10 MB used, this turns true once less than 5 MB is live; arenas holding 64 KB or less never
// qualify.
bool ValueArena::mostlyGone() const { return liveBytes() * 2 < usedBytes() && heldBytes() > qint64(kMinRegion); }

qint64 ValueArena::heldBytes() const
{
    qint64 n = 0;
    for (const Region &r : m_regions)
        n += qint64(r.size);
    return n;
}

} // namespace record_store::detail
