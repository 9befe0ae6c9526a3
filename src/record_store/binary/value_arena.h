#pragma once
// The memory that the values of one box file are decoded into: one region
// sized from the file, handed out front to back, instead of hundreds of
// thousands of small heap blocks (whose first touch cost most of an opening).
// Each node taken from it counts as one reference; the region goes back to
// the system when the decoding is over and its last node is gone. The arena
// counts the bytes of its nodes still alive, so that the keystore can move
// the survivors to a smaller one once most are gone (Keystore::settleArenas).
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <vector>

namespace record_store::detail {

class ValueArena
{
public:
    // `expectedBytes`: about what the decoded values will take (the file's
    // size); more regions follow when it runs out.
    explicit ValueArena(qint64 expectedBytes);
    ValueArena(const ValueArena &) = delete;
    ValueArena &operator=(const ValueArena &) = delete;

    // `n` bytes, 8-aligned; one more reference. Only the thread that fills
    // the arena takes, until finish().
    void *allocate(size_t n);
    // The node of `n` bytes (as given to allocate) is gone.
    void release(size_t n)
    {
        m_freedBytes.fetch_add(qint64(alignedSize(n)), std::memory_order_relaxed);
        drop();
    }
    // A reference that is no node: its holder may read the figures below.
    void retain() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void drop()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // Nothing more is taken (the decoding, or a move of survivors, is over):
    // gives back the unused end of the region and drops the filler's own
    // reference.
    void finish();

    // Bytes of the regions now held.
    qint64 heldBytes() const;
    // Bytes handed out before finish(), and the part of them whose nodes are
    // still alive (read after finish()).
    qint64 usedBytes() const { return m_usedBytes; }
    qint64 liveBytes() const { return m_usedBytes - m_freedBytes.load(std::memory_order_relaxed); }
    // Most of what was handed out is gone, and a region sized for the rest
    // would be smaller than what is held: the survivors are worth moving.
    bool mostlyGone() const;

private:
    ~ValueArena();
    struct Region
    {
        char *base;
        size_t size;
        bool mapped;
    };
    void addRegion(size_t atLeast);
    static size_t alignedSize(size_t n) { return (n + 7) & ~size_t(7); }

    std::atomic<qint64> m_refs{1};
    qint64 m_usedBytes = 0;
    std::atomic<qint64> m_freedBytes{0};
    std::vector<Region> m_regions;
    char *m_next = nullptr;
    char *m_end = nullptr;
    size_t m_nextRegionSize;
};

} // namespace record_store::detail
