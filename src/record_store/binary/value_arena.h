#pragma once
// The memory that the values of one box file are decoded into: one region
// sized from the file, handed out front to back, instead of hundreds of
// thousands of small heap blocks (whose first touch cost most of an opening).
// Each node taken from it counts as one reference; the region goes back to
// the system when the decoding is over and its last node is gone.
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

    // `n` bytes, 8-aligned; one more reference. Only the decoding thread takes.
    void *allocate(size_t n);
    void release()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // The decoding is over: gives back the unused end of the region and drops
    // the decoder's own reference.
    void finish();

    // Bytes of the regions now held (for the benchmark's figures).
    qint64 heldBytes() const;

private:
    ~ValueArena();
    struct Region
    {
        char *base;
        size_t size;
        bool mapped;
    };
    void addRegion(size_t atLeast);

    std::atomic<qint64> m_refs{1};
    std::vector<Region> m_regions;
    char *m_next = nullptr;
    char *m_end = nullptr;
    size_t m_nextRegionSize;
};

} // namespace record_store::detail
