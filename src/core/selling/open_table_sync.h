#pragma once

#include "platform/life_token.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <optional>

namespace kivora {

class Session;
class SellingState;

// Keeps the open tables durable and shared: every change is saved within 400 ms and each table
// with lines is mirrored to the server as a draft; failed mirrors are retried every 20 s with
// the upload queue. Also keeps the unsent count and the online flag.
class OpenTableSync : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 400;
    static constexpr int kRetryMs = 20000;
    static constexpr auto kUnconfirmedKey = "open_tables.unconfirmed";

    OpenTableSync(SellingState& state, Session& session, QObject* parent = nullptr);
    ~OpenTableSync() override;

    const QSet<qint64>& notPushed() const { return m_notPushed; }
    const QSet<qint64>& inFlight() const { return m_inFlight; }
    std::optional<QString> lastError() const { return m_lastError; }
    qint64 unsent() const { return m_unsent; }
    bool online() const { return m_online; }
    void setOnline(bool online);

    // Schedules the save of the changed tables 400 ms after the last change.
    void scheduleSave(qint64 table);
    // Saves every table changed since the last save (and mirrors those with lines).
    QCoro::Task<> saveChangedTables();
    // The screen is closing: every table changed since the last save, and every table a running
    // save has not written yet, is captured now and written in one database job of its own,
    // which finishes even though this object and the screen are gone by then.
    void saveAtClose();
    QCoro::Task<> writeTableToDisk(qint64 table);
    // Mirrors one table to the server; never throws. The answer goes to the order that was
    // sent (by its uuid), wherever it is by then; a table emptied since leaves the not-pushed
    // set. A table already being pushed is marked and pushed again when that push ends: what
    // changed meanwhile is not in the draft on its way.
    QCoro::Task<> pushOpenTable(qint64 table);
    QCoro::Task<> refreshUnsentCount();
    // Restores the stored open tables (the server's when none are stored).
    QCoro::Task<> loadOpenTables();
    // Restores the stored open tables from disk alone (never the network), leaving any table
    // already open here as it is. A stored order that cannot be read is set aside untouched and
    // the rest are restored; only those are counted. True when any order was stored.
    QCoro::Task<bool> loadTablesFromDisk();
    // Stores the server's open tables, except those open here.
    QCoro::Task<> pullTablesFromServer();
    // The 20-second run: the upload queue, then the failed mirrors again, then the count.
    QCoro::Task<> retryRun();

    void startTimers();
    void stopTimers();

Q_SIGNALS:
    void onlineChanged(bool online);
    void unsentChanged(qint64 unsent);

private:
    // The table whose order carries `uuid` and has lines.
    std::optional<qint64> tableOfOrder(const QString& uuid) const;
    // Queues an emptied draft for each order that left its table (paid, voided, merged away)
    // while the server may hold its draft under a number the till never learnt.
    QCoro::Task<> closeLeftDrafts();
    // The unconfirmed orders are kept in the store's settings: an order pushed just before the
    // till stopped and paid after it started again must still have its draft emptied.
    // False when the stored set could not be read (it is then not written over either).
    QCoro::Task<bool> loadUnconfirmed();
    // `uuid` needs no emptied draft any more (its number came back, or one was queued).
    void settle(const QString& uuid);
    // A push of `uuid` never left the till: unless an earlier push of that order may have
    // reached the server (or another is still out), the server holds no draft to empty.
    void forgetUnsentPush(const QString& uuid);
    QCoro::Task<> storeUnconfirmed();

    SellingState& m_s;
    Session& m_session;
    QTimer m_save, m_retry;
    QSet<qint64> m_dirty;
    // Taken by a running save and maybe not written yet (kept until no save runs).
    QSet<qint64> m_saving;
    int m_savesRunning = 0;
    QSet<qint64> m_inFlight;
    QSet<qint64> m_pushAgain; // changed while their push was out
    QSet<qint64> m_notPushed;
    // Orders (by uuid, with their table) pushed without the server's number coming back: the
    // server may hold a draft that the paid invoice's order code does not close.
    QHash<QString, qint64> m_unconfirmed;
    bool m_unconfirmedLoaded = false;
    // Orders a push of which may have reached the server (or that an earlier run stored as
    // unconfirmed), and the number of pushes of each order still out.
    QSet<QString> m_mayBeOnServer;
    QHash<QString, int> m_pushesOut;
    QSet<QString> m_settledEarly; // settled before the stored set was read
    std::optional<QString> m_lastError;
    qint64 m_unsent = 0;
    bool m_online = true;
    LifeToken m_life;
};

} // namespace kivora
