#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kivora {

// A one-shot answer that a coroutine can wait for. `give` resumes the waiter; an answer never
// given (its widget went away with the screen) leaves the waiter suspended for good, so code
// after the wait never runs against a screen that no longer exists.
template <typename T> class Answer {
public:
    void give(T value) const {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        if (auto waiter = std::exchange(m_state->waiter, {}))
            waiter.resume();
    }
    bool given() const { return m_state->value.has_value(); }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) const noexcept { m_state->waiter = h; }
    T await_resume() const { return *m_state->value; }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kivora
