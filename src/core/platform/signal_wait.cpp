/*
 * Implements how FirstSignal ends and resumes, and the waits built on it. `end` records the first
 * outcome, from a signal or from the timer, then stops the timer and queues the resumption on the
 * event loop. The queued call belongs to m_scope, so destroying the waiter drops both the
 * connections and a pending resumption. Each helper first checks the object's present state and
 * only waits while the outcome is still open.
 */
#include "signal_wait.h"

#include <QAbstractSocket>
#include <QNetworkReply>

namespace kivora {

// A negative timeout never starts the timer, so only a signal can end the wait.
FirstSignal::FirstSignal(std::chrono::milliseconds timeout) {
    if (timeout.count() < 0)
        return;
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_scope, [this] { end(kTimedOut); });
    m_timer.start(timeout);
}

void FirstSignal::end(int which) {
    // Later signals and a late timeout are ignored; the first outcome stands.
    if (m_which != kWaiting)
        return;
    m_which = which;
    m_timer.stop();
    // If the outcome arrives before the coroutine suspends, no handle is stored yet, and
    // await_ready then reports the wait as already over.
    if (m_waiting)
        QTimer::singleShot(0, &m_scope, [this] {
            // An unguarded wait is always resumed. A guarded one is resumed only if its object
            // still exists when the queued call runs.
            if (!m_guarded || m_guard)
                m_waiting.resume();
        });
}

// No signal is attached, so only the timer ends this wait.
QCoro::Task<> sleepFor(std::chrono::milliseconds time) {
    FirstSignal wait(time);
    co_await wait;
}

QCoro::Task<> finished(QNetworkReply* reply) {
    if (reply->isFinished())
        co_return;
    FirstSignal wait(std::chrono::milliseconds(-1));
    // With no timeout, only `finished` ends the wait, and the wait is dropped if the reply is
    // deleted before resumption.
    co_await wait.on(reply, &QNetworkReply::finished, 0).whileAlive(reply);
}

namespace {
enum Outcome { Done, Failed };
}

// Only a socket still looking up or connecting waits. For example, with 3000 ms, `connected` gives
// true, while errorOccurred or 3 s passing gives false.
QCoro::Task<bool> connected(QAbstractSocket* socket, int timeoutMs) {
    switch (socket->state()) {
    case QAbstractSocket::ConnectedState:
        co_return true;
    case QAbstractSocket::UnconnectedState:
        co_return false; // the attempt has already failed, or none was made
    default:
        break;
    }
    FirstSignal wait{std::chrono::milliseconds(timeoutMs)};
    wait.on(socket, &QAbstractSocket::connected, Done)
        .on(socket, &QAbstractSocket::errorOccurred, Failed);
    // A timeout yields kTimedOut, which differs from Done, so it counts as false just like Failed.
    co_return co_await wait == Done;
}

QCoro::Task<bool> bytesWritten(QAbstractSocket* socket, int timeoutMs) {
    // With nothing pending or no connection, no bytesWritten could come, so the answer is false at
    // once.
    if (socket->bytesToWrite() == 0 || socket->state() != QAbstractSocket::ConnectedState)
        co_return false;
    FirstSignal wait{std::chrono::milliseconds(timeoutMs)};
    wait.on(socket, &QAbstractSocket::bytesWritten, Done)
        .on(socket, &QAbstractSocket::errorOccurred, Failed)
        .on(socket, &QAbstractSocket::disconnected, Failed);
    co_return co_await wait == Done;
}

QCoro::Task<bool> disconnected(QAbstractSocket* socket, int timeoutMs) {
    // A socket that is already closed counts as disconnected.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        co_return true;
    FirstSignal wait{std::chrono::milliseconds(timeoutMs)};
    wait.on(socket, &QAbstractSocket::disconnected, Done)
        .on(socket, &QAbstractSocket::errorOccurred, Failed);
    co_return co_await wait == Done;
}

} // namespace kivora
