/*
 * Runs jobs in order on one thread and brings each awaiting coroutine back to the thread m_home
 * lives on, which must run an event loop. await_suspend posts a wrapper, loop() runs it, and the
 * queued call resumes the coroutine, where await_resume rethrows a stored error. m_mutex guards
 * the queue and the stop flag.
 */
#include "record_store/backend/file_worker.h"

#include <QMetaObject>

namespace record_store {

FileWorker::FileWorker()
    : m_home(std::make_unique<QObject>())
{}

FileWorker::~FileWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void FileWorker::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    m_wake.notify_one();
}

void FileWorker::loop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, and nothing left to do
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so post() can queue more work meanwhile.
        job();
    }
}

void FileWorker::Awaiter::await_suspend(std::coroutine_handle<> awaiting)
{
    QObject *home = m_worker.m_home.get();
    // The wrapper uses the awaiter through this, so the awaiter must live until the job ends.
    m_worker.post([this, awaiting, home] {
        try {
            m_job();
        } catch (...) {
            m_error = std::current_exception();
        }
        // Queued, so the coroutine goes on from the event loop of the home
        // thread and never from inside await_suspend.
        QMetaObject::invokeMethod(
            home, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    });
}

} // namespace record_store
