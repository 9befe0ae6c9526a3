/*
 * Coroutines suspend on a heap-allocated state that this object, its copies and each Awaiter
 * share, so the state outlives whichever of them goes first. The first complete() or fail() stores
 * the outcome and finish() resumes the waiters; later calls change nothing. There is no locking,
 * so waiting and completing belong on one thread.
 */
#pragma once
// A result that any number of coroutines can wait for; it completes once,
// with a value or an error, and every waiter receives the same outcome.
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace record_store {

template<typename T = std::monostate>
class SharedResult
{
    struct State
    {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedResult()
        : m_state(std::make_shared<State>())
    {}

    bool isDone() const { return m_state->done; }
    bool failed() const { return m_state->done && m_state->error; }
    std::exception_ptr error() const { return m_state->error; }

    void complete(T value = T())
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::move(value));
        finish();
    }
    void fail(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        finish();
    }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            // Copies the value, since other waiters read the same one; T must be copyable.
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    void finish()
    {
        auto state = m_state; // keep alive while waiters resume
        state->done = true;
        // The list is taken out before the loop and done is already true, so a resumed coroutine
        // that awaits again continues at once and cannot change the list being walked.
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace record_store
