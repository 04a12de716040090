#include "background_refresh.h"

#include "api/pos_api.h"
#include "open_table_sync.h"
#include "platform/diagnostics.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "shell/notice.h"
#include "sync/store_documents.h"
#include "sync/invoice_watermark.h"
#include "sync/sync_service.h"
#include "web_orders.h"

#include <QJsonArray>

namespace kivora {

BackgroundRefresh::BackgroundRefresh(SellingState& state, Session& session, OpenTableSync& tables,
                                     WebOrders& webOrders, CauHinhQuan* cauHinh, QObject* parent)
    : QObject(parent), m_s(state), m_session(session), m_tables(tables), m_webOrders(webOrders),
      m_cauHinh(cauHinh) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this,
            [this] { [[maybe_unused]] auto t = m_webOrders.pollWebOrders(); });
    m_redraw.setInterval(kRedrawMs);
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        for (auto it = m_s.book.orders.cbegin(); it != m_s.book.orders.cend(); ++it)
            if (it->openedAt) {
                Q_EMIT m_s.redraw();
                return;
            }
    });
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this,
            [this] { [[maybe_unused]] auto t = keoThayDoiTuWeb(); });
}

BackgroundRefresh::~BackgroundRefresh() = default;

QCoro::Task<> BackgroundRefresh::autoSyncOnStartup() {
    const auto alive = m_life.watch();
    if (m_s.sync) {
        try {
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
    co_await m_tables.capNhatChuaLen();
    if (alive.expired() || !m_s.api)
        co_return;
    try {
        co_await dongBoMocSoHoaDon(*m_s.api, m_s.db(), m_session);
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

QCoro::Task<> BackgroundRefresh::keoThayDoiTuWeb() {
    const auto alive = m_life.watch();
    if (m_refreshing || !m_s.sync)
        co_return;
    m_refreshing = true;
    try {
        const PullResult pulled = co_await m_s.sync->pull();
        if (alive.expired())
            co_return;
        if (pulled.mon + pulled.bienThe > 0) {
            Q_EMIT catalogueChanged();
            if (alive.expired())
                co_return;
            m_s.port().snack(QStringLiteral("Received %1 product updates from the management web")
                                 .arg(pulled.mon));
        }
        if (m_cauHinh) {
            const QStringList changed = co_await m_cauHinh->dongBo();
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
            try {
                const QJsonObject me = co_await m_s.api->me();
                if (alive.expired())
                    co_return;
                if (me.value("permissions").isArray()) {
                    const QJsonValue roles = me.value("roles");
                    m_session.luuQuyen(me.value("permissions").toArray().toVariantList(),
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
        co_await keoThongBao();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "refresh from the management web:" << currentError();
    }
    if (!alive.expired())
        m_refreshing = false;
}

QCoro::Task<> BackgroundRefresh::keoThongBao() {
    const auto alive = m_life.watch();
    if (m_noticesOpen || !m_s.api)
        co_return;
    m_noticesOpen = true;
    try {
        const QJsonArray raw = co_await m_s.api->layThongBao();
        if (alive.expired())
            co_return;
        QList<ThongBao> notices;
        for (const QJsonValue& v : raw)
            notices << ThongBao::tuMap(v.toObject());
        if (!notices.isEmpty()) {
            const QList<qint64> read = co_await m_s.port().showNotices(notices);
            for (const qint64 id : read) {
                if (alive.expired())
                    co_return;
                try {
                    co_await m_s.api->daDocThongBao(id);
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
    m_refresh.start();
}

void BackgroundRefresh::stopTimers() {
    m_poll.stop();
    m_redraw.stop();
    m_refresh.stop();
}

} // namespace kivora
