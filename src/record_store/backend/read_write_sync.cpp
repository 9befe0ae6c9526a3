/*
 * Orders tasks by chaining results: a call puts its own unfinished result in the tail, then awaits
 * the one it replaced. That swap precedes the first co_await, so call order decides the sequence.
 */
#include "record_store/backend/read_write_sync.h"

namespace record_store {

ReadWriteSync::ReadWriteSync()
{
    // Completed from the start, so the first task waits for nothing.
    m_readTail.complete();
    m_writeTail.complete();
}

QCoro::Task<> ReadWriteSync::syncWrite(Job job)
{
    SharedResult<> predecessor = m_writeTail;
    SharedResult<> mine;
    m_writeTail = mine;
    co_await predecessor;
    std::exception_ptr error;
    try {
        co_await job();
    } catch (...) {
        error = std::current_exception();
    }
    mine.complete();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> ReadWriteSync::syncReadWrite(Job job)
{
    SharedResult<> readPredecessor = m_readTail;
    SharedResult<> writePredecessor = m_writeTail;
    SharedResult<> mine;
    // Replacing both tails makes later tasks of either kind wait for this one.
    m_readTail = mine;
    m_writeTail = mine;
    co_await readPredecessor;
    co_await writePredecessor;
    std::exception_ptr error;
    try {
        co_await job();
    } catch (...) {
        error = std::current_exception();
    }
    mine.complete();
    if (error)
        std::rethrow_exception(error);
}

} // namespace record_store
