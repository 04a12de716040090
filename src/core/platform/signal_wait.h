#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>

class QAbstractSocket;
class QNetworkReply;

namespace kivora {

// Suspends a coroutine until the first of some signals is emitted, or until its time is up.
// The till's waits on timers, replies and sockets are written with it rather than with
// QCoro's compiled awaiters, so only QCoro's header-only part is needed (the Windows build
// has nothing else of it).
//
// The coroutine is resumed from the event loop, never inside the signal's emission: the code
// after the wait may delete the object whose signal ended it.
class FirstSignal {
public:
    static constexpr int kTimedOut = -1;

    // A negative timeout waits without limit.
    explicit FirstSignal(std::chrono::milliseconds timeout);
    FirstSignal(const FirstSignal&) = delete;
    FirstSignal& operator=(const FirstSignal&) = delete;

    // `which` is what the wait returns when this signal comes first.
    template <typename Sender, typename Signal>
    FirstSignal& on(const Sender* sender, Signal signal, int which) {
        QObject::connect(sender, signal, &m_scope, [this, which] { end(which); });
        return *this;
    }

    // The wait is given up, never resumed, when `object` is deleted before the resumption:
    // the code after it would read what is gone (as a reply deleted with its network manager,
    // whose owner has gone too).
    FirstSignal& whileAlive(const QObject* object) {
        m_guard = object;
        m_guarded = true;
        return *this;
    }

    bool await_ready() const noexcept { return m_which != kWaiting; }
    void await_suspend(std::coroutine_handle<> waiting) { m_waiting = waiting; }
    int await_resume() const noexcept { return m_which; }

private:
    static constexpr int kWaiting = -2;
    void end(int which);

    QObject m_scope; // the connections and the pending resumption end with the wait
    QTimer m_timer;
    QPointer<const QObject> m_guard;
    bool m_guarded = false;
    int m_which = kWaiting;
    std::coroutine_handle<> m_waiting;
};

QCoro::Task<> sleepFor(std::chrono::milliseconds time);
// Until the reply has finished (at once when it has); never resumed if the reply is deleted
// first.
QCoro::Task<> finished(QNetworkReply* reply);
// True once connected; false when the connection failed or time ran out.
QCoro::Task<bool> connected(QAbstractSocket* socket, int timeoutMs);
// True once some of the pending bytes have gone out; false on an error, a closed
// connection or when time ran out.
QCoro::Task<bool> bytesWritten(QAbstractSocket* socket, int timeoutMs);
// True once the connection is closed; false on an error or when time ran out.
QCoro::Task<bool> disconnected(QAbstractSocket* socket, int timeoutMs);

} // namespace kivora
