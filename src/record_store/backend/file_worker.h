#pragma once
// The thread that does the file work of one box, so that opening, appending,
// flushing and compacting never hold up the event loop. Jobs run one at a
// time in the order they were given; the coroutine that awaits a job resumes
// on the thread that created the worker (the main thread), where the box's
// in-memory state lives. A job's failure is rethrown there.
#include <QObject>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace record_store {

class FileWorker
{
public:
    using Job = std::function<void()>;

    FileWorker();
    // Runs the jobs already given, then ends the thread.
    ~FileWorker();
    FileWorker(const FileWorker &) = delete;
    FileWorker &operator=(const FileWorker &) = delete;

    class Awaiter
    {
    public:
        Awaiter(FileWorker &worker, Job job)
            : m_worker(worker)
            , m_job(std::move(job))
        {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting);
        void await_resume() const
        {
            if (m_error)
                std::rethrow_exception(m_error);
        }

    private:
        FileWorker &m_worker;
        Job m_job;
        std::exception_ptr m_error;
    };

    // co_await worker.run([&] { ...file work... });
    Awaiter run(Job job) { return Awaiter(*this, std::move(job)); }

private:
    void post(Job job);
    void loop();

    std::unique_ptr<QObject> m_home; // lives on the awaiting thread; resumptions are queued to it
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // started at the first job
};

} // namespace record_store
