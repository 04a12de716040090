#pragma once

#include "platform/life_token.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

namespace kivora {

class StoreDocuments;
class OpenTableSync;
class SellingState;
class Session;
class WebOrders;

// The selling screen's background work besides keeping the tables: the start-up sync, the
// refresh from the management web (products, store documents, permissions, head-office
// notices), the web-order poll and the tick that keeps opening times current. What arrives is
// announced; the screen's owner reloads what it shows.
class BackgroundRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 10000;
    static constexpr int kRedrawMs = 30000;
    static constexpr int kRefreshMs = 60000;

    // `storeDocuments` may be null (no shared store documents).
    BackgroundRefresh(SellingState& state, Session& session, OpenTableSync& tables,
                      WebOrders& webOrders, StoreDocuments* storeDocuments,
                      QObject* parent = nullptr);
    ~BackgroundRefresh() override;

    // Leftover uploads, the unsent count, the invoice-number watermark and a product pull.
    QCoro::Task<> autoSyncOnStartup();
    // Products, store documents, permissions and notices; skipped while one runs.
    QCoro::Task<> pullWebChanges();
    QCoro::Task<> pullNotices();
    bool refreshing() const { return m_refreshing; }

    void startTimers();
    void stopTimers();
    bool timersRunning() const { return m_refresh.isActive(); }

Q_SIGNALS:
    // Products arrived in the local catalogue.
    void catalogueChanged();
    // Store documents arrived in the local configuration.
    void configChanged();

private:
    SellingState& m_s;
    Session& m_session;
    OpenTableSync& m_tables;
    WebOrders& m_webOrders;
    StoreDocuments* m_storeDocuments;
    QTimer m_poll, m_redraw, m_refresh;
    bool m_refreshing = false;
    bool m_noticesOpen = false;
    LifeToken m_life;
};

} // namespace kivora
