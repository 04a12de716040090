/*
 * Runs the selling screen's timed work: three timers, started and stopped together, poll web
 * orders every 10 s, ask for a redraw every 30 s and refresh from the management web every 60 s,
 * while autoSyncOnStartup is a one-off chain. Each coroutine takes a watch from m_life and, once
 * it reports expired after an await, returns without touching members. m_refreshing and
 * m_noticesOpen let only one refresh and one notice dialog run at a time; results are announced by
 * signal and by snack messages through the state's port.
 */
#include "background_refresh.h"

#include "api/pos_api.h"
#include "open_table_sync.h"
#include "platform/diagnostics.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/notice.h"
#include "shell/session.h"
#include "sync/invoice_watermark.h"
#include "sync/store_documents.h"
#include "sync/sync_service.h"
#include "web_orders.h"

#include <QJsonArray>

namespace kivora {

BackgroundRefresh::BackgroundRefresh(SellingState& state, Session& session, OpenTableSync& tables,
                                     WebOrders& webOrders, StoreDocuments* storeDocuments,
                                     QObject* parent)
    : QObject(parent), m_s(state), m_session(session), m_tables(tables), m_webOrders(webOrders),
      m_storeDocuments(storeDocuments) {
    m_poll.setInterval(kPollMs);
    // The poll's task is not awaited; each tick starts a poll whether or not the last one
    // finished.
    connect(&m_poll, &QTimer::timeout, this,
            [this] { [[maybe_unused]] auto t = m_webOrders.pollWebOrders(); });
    m_redraw.setInterval(kRedrawMs);
    // Emits at most once per tick, and only when some order has an opening time.
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        for (auto it = m_s.book.orders.cbegin(); it != m_s.book.orders.cend(); ++it)
            if (it->openedAt) {
                Q_EMIT m_s.redraw();
                return;
            }
    });
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this,
            [this] { [[maybe_unused]] auto t = pullWebChanges(); });
}

BackgroundRefresh::~BackgroundRefresh() = default;

QCoro::Task<> BackgroundRefresh::autoSyncOnStartup() {
    const auto alive = m_life.watch();
    if (m_s.sync) {
        try {
            // Steps run in order: leftover uploads, unsent count, invoice numbers, product pull;
            // each failure is only logged and the next step still runs.
            const PushResult r = co_await m_s.sync->pushOutbox();
            if (r.done > 0 && !alive.expired())
                m_s.port().snack(
                    QStringLiteral("Sent %1 orders left over from last time").arg(r.done));
        } catch (...) {
            qCWarning(lcSelling).noquote() << "start-up upload:" << currentError();
        }
    }
    if (alive.expired())
        co_return;
    co_await m_tables.refreshUnsentCount();
    // Without an API the chain stops here, skipping the product pull even when sync exists.
    if (alive.expired() || !m_s.api)
        co_return;
    try {
        co_await syncInvoiceCounters(*m_s.api, m_s.db(), m_session);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "start-up invoice numbers:" << currentError();
    }
    if (alive.expired() || !m_s.sync)
        co_return;
    try {
        co_await m_s.sync->pull();
        if (!alive.expired())
            Q_EMIT catalogueChanged();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "start-up product pull:" << currentError();
    }
}

QCoro::Task<> BackgroundRefresh::pullWebChanges() {
    const auto alive = m_life.watch();
    if (m_refreshing || !m_s.sync)
        co_return;
    // Set before the first await, so a tick during a slow refresh returns at once; cleared only
    // while the watch is still alive.
    m_refreshing = true;
    try {
        const PullResult pulled = co_await m_s.sync->pull();
        if (alive.expired())
            co_return;
        // Variations alone still trigger catalogueChanged, while the snack counts products only.
        if (pulled.products + pulled.variations > 0) {
            Q_EMIT catalogueChanged();
            if (alive.expired())
                co_return;
            m_s.port().snack(QStringLiteral("Received %1 product updates from the management web")
                                 .arg(pulled.products));
        }
        if (m_storeDocuments) {
            const QStringList changed = co_await m_storeDocuments->sync();
            if (alive.expired())
                co_return;
            if (!changed.isEmpty()) {
                Q_EMIT configChanged();
                if (alive.expired())
                    co_return;
                m_s.port().snack(QStringLiteral("Received new store settings (%1)")
                                     .arg(changed.join(QStringLiteral(", "))));
            }
        }
        if (m_s.api) {
            // Its own try, so a failed permission refresh still lets notices run; roles are passed
            // only when they are an array.
            try {
                const QJsonObject me = co_await m_s.api->me();
                if (alive.expired())
                    co_return;
                if (me.value("permissions").isArray()) {
                    const QJsonValue roles = me.value("roles");
                    m_session.savePermissions(me.value("permissions").toArray().toVariantList(),
                                              roles.isArray() ? std::optional<QVariantList>(
                                                                    roles.toArray().toVariantList())
                                                              : std::nullopt);
                }
            } catch (...) {
                qCWarning(lcSelling).noquote() << "permission refresh:" << currentError();
            }
        }
        if (alive.expired())
            co_return;
        // Notices are awaited inside the refresh, so m_refreshing covers them too.
        co_await pullNotices();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "refresh from the management web:" << currentError();
    }
    if (!alive.expired())
        m_refreshing = false;
}

QCoro::Task<> BackgroundRefresh::pullNotices() {
    const auto alive = m_life.watch();
    // Blocks a second dialog while one is shown, including one opened from outside the refresh.
    if (m_noticesOpen || !m_s.api)
        co_return;
    m_noticesOpen = true;
    try {
        const QJsonArray raw = co_await m_s.api->fetchNotices();
        if (alive.expired())
            co_return;
        QList<Notice> notices;
        for (const QJsonValue& v : raw)
            notices << Notice::fromMap(v.toObject());
        if (!notices.isEmpty()) {
            const QList<qint64> read = co_await m_s.port().showNotices(notices);
            // Each id showNotices returns is marked read in turn; a failed mark is logged and the
            // rest continue.
            for (const qint64 id : read) {
                if (alive.expired())
                    co_return;
                try {
                    co_await m_s.api->markNoticeRead(id);
                } catch (...) {
                    qCWarning(lcSelling).noquote() << "notice read mark:" << currentError();
                }
            }
        }
    } catch (...) {
        qCWarning(lcSelling).noquote() << "notices:" << currentError();
    }
    if (!alive.expired())
        m_noticesOpen = false;
}

void BackgroundRefresh::startTimers() {
    m_poll.start();
    m_redraw.start();
    // timersRunning reports only this timer, which starts and stops with the other two.
    m_refresh.start();
}

void BackgroundRefresh::stopTimers() {
    m_poll.stop();
    m_redraw.stop();
    m_refresh.stop();
}

} // namespace kivora
