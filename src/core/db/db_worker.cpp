#include "db_worker.h"

#include <QObject>

namespace kivora {

class DbWorker::Context : public QObject {};

DbWorker::DbWorker(Opener opener) : m_opener(std::move(opener)), m_context(new Context) {
    m_thread.setObjectName(QStringLiteral("kivora-db"));
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

DbWorker::~DbWorker() {
    // Queued after every job already posted, so those still run against the open file and
    // report to their awaiters before the thread stops.
    post([this] {
        m_connection.reset();
        m_thread.quit();
    });
    m_thread.wait();
}

void DbWorker::post(Job job) {
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

Connection& DbWorker::connection() {
    if (!m_connection)
        m_connection = m_opener();
    return *m_connection;
}

QCoro::Task<> DbWorker::close() {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    post([this, promise] {
        m_connection.reset();
        promise->finish();
    });
    co_await done;
}

} // namespace kivora
