#pragma once
// Runs the file tasks of one box one at a time in call order: write tasks
// (appends, flushes) after the write tasks before them; exclusive tasks
// (clear, compaction, close) after everything before them, and everything
// after them waits for them. A failed task does not hold up the ones behind it.
#include "record_store/util/shared_result.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace record_store {

class ReadWriteSync
{
public:
    using Job = std::function<QCoro::Task<>()>;

    ReadWriteSync();
    QCoro::Task<> syncWrite(Job job);
    QCoro::Task<> syncReadWrite(Job job);

private:
    SharedResult<> m_readTail;
    SharedResult<> m_writeTail;
};

} // namespace record_store
