#include "open_table_sync.h"

#include "api/http_error.h"
#include "api/pos_api.h"
#include "api/readable_error.h"
#include "db/app_db.h"
#include "order_model.h"
#include "platform/diagnostics.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "sync/sync_service.h"
#include "json/json_numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <limits>

namespace kivora {

namespace {
const QString kOpenTables = QStringLiteral("Open tables");

// The closing screen's last write: it holds nothing of the screen, only the database (which
// outlives every screen of its store) and what was captured.
QCoro::Task<> writeAtClose(AppDb& db, QMap<qint64, std::optional<QString>> tables) {
    try {
        co_await db.saveOpenOrders(std::move(tables));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::saveAtClose:" << currentError();
    }
}
} // namespace

OpenTableSync::OpenTableSync(SellingState& state, Session& session, QObject* parent)
    : QObject(parent), m_s(state), m_session(session) {
    m_save.setSingleShot(true);
    m_save.setInterval(kSaveDelayMs);
    connect(&m_save, &QTimer::timeout, this,
            [this] { [[maybe_unused]] auto t = saveChangedTables(); });
    connect(&m_s, &SellingState::tableChanged, this, &OpenTableSync::scheduleSave);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { [[maybe_unused]] auto t = retryRun(); });
}

OpenTableSync::~OpenTableSync() = default;

void OpenTableSync::setOnline(bool online) {
    if (online == m_online)
        return;
    m_online = online;
    Q_EMIT onlineChanged(online);
}

void OpenTableSync::scheduleSave(qint64 table) {
    m_dirty.insert(table);
    m_save.start();
}

QCoro::Task<> OpenTableSync::saveChangedTables() {
    const auto alive = m_life.watch();
    m_save.stop();
    const QSet<qint64> tables = std::exchange(m_dirty, {});
    m_saving.unite(tables);
    ++m_savesRunning;
    for (const qint64 t : tables) {
        if (alive.expired())
            co_return;
        try {
            if (m_s.book.isOpen(t)) {
                co_await m_s.db().saveOpenOrder(t, QString::fromUtf8(toDocument(m_s.peek(t))));
                if (alive.expired())
                    co_return;
                m_s.writeSucceeded(kOpenTables);
                [[maybe_unused]] auto push = pushOpenTable(t);
            } else {
                // An emptied table has nothing left to send.
                const bool wasUnsent = m_notPushed.remove(t);
                co_await m_s.db().deleteOpenOrder(t);
                if (wasUnsent && !alive.expired())
                    co_await refreshUnsentCount();
            }
        } catch (...) {
            qCWarning(lcSelling).noquote() << "OpenTableSync::saveChangedTables:" << currentError();
            // A failed save is retried with the table's next change.
            if (!alive.expired())
                m_s.writeFailed(kOpenTables, currentReason());
        }
    }
    if (!alive.expired() && --m_savesRunning == 0)
        m_saving.clear();
}

void OpenTableSync::saveAtClose() {
    m_save.stop();
    QSet<qint64> tables = std::exchange(m_dirty, {});
    tables.unite(std::exchange(m_saving, {}));
    if (tables.isEmpty())
        return;
    QMap<qint64, std::optional<QString>> rows;
    for (const qint64 t : tables)
        rows.insert(t, m_s.book.isOpen(t)
                           ? std::optional<QString>(QString::fromUtf8(toDocument(m_s.peek(t))))
                           : std::nullopt);
    // Queued on the database worker now, behind any write of these tables still running.
    [[maybe_unused]] auto job = writeAtClose(m_s.db(), std::move(rows));
}

QCoro::Task<> OpenTableSync::writeTableToDisk(qint64 table) {
    if (!m_s.book.isOpen(table))
        co_return;
    const auto alive = m_life.watch();
    try {
        co_await m_s.db().saveOpenOrder(table, QString::fromUtf8(toDocument(m_s.peek(table))));
        if (!alive.expired())
            m_s.writeSucceeded(kOpenTables);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::writeTableToDisk:" << currentError();
        if (!alive.expired())
            m_s.writeFailed(kOpenTables, currentReason());
    }
}

QCoro::Task<> OpenTableSync::pushOpenTable(qint64 table) {
    const auto alive = m_life.watch();
    const auto location = m_session.locationId();
    if (m_s.peek(table).lines.isEmpty()) {
        // Emptied (paid, voided, moved or merged away) since its push failed: nothing of it is
        // left to send, so it no longer counts as unsent.
        if (m_notPushed.remove(table))
            co_await refreshUnsentCount();
        co_return;
    }
    if (!location || !m_s.api)
        co_return;
    if (m_inFlight.contains(table)) {
        m_pushAgain.insert(table);
        co_return;
    }
    m_inFlight.insert(table);
    TableOrder& o = m_s.book.order(table);
    if (!o.uuid)
        o.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString uuid = *o.uuid;
    // A moved order keeps its uuid: the set follows it to its new table.
    if (const auto known = m_unconfirmed.constFind(uuid);
        known == m_unconfirmed.cend() || *known != table) {
        m_unconfirmed.insert(uuid, table);
        // Handed to the database worker before the request leaves, not awaited: the push must
        // not wait for the disk.
        [[maybe_unused]] auto kept = storeUnconfirmed();
    }
    ++m_pushesOut[uuid];
    bool pushed = false;
    bool mayHaveArrived = false;
    QString code;
    QString error;
    try {
        const QJsonObject draft = QJsonDocument::fromJson(draftOrder(o, table, m_s.now())).object();
        const QJsonArray answer = co_await m_s.api->pushInvoices(
            {QJsonObject{{"uuid", uuid}, {"location_id", *location}, {"payload", draft}}});
        if (alive.expired())
            co_return;
        pushed = true;
        code = answer.isEmpty() ? QString()
                                : answer.first().toObject().value("invoice_code").toString();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::pushOpenTable:" << currentError();
        if (alive.expired())
            co_return;
        error = readableError(std::current_exception(), m_s.serverAddress).message;
        mayHaveArrived = mayHaveReachedServer(std::current_exception());
    }
    if (--m_pushesOut[uuid] == 0)
        m_pushesOut.remove(uuid);
    if (pushed || mayHaveArrived)
        m_mayBeOnServer.insert(uuid);
    else
        forgetUnsentPush(uuid);
    // The outcome belongs to the order that was sent, wherever it is now: not to the table
    // when the order was paid, voided, moved or merged away while the push was out.
    const auto holder = tableOfOrder(uuid);
    if (m_s.peek(table).lines.isEmpty())
        m_notPushed.remove(table);
    if (holder) {
        TableOrder& after = m_s.book.order(*holder);
        if (pushed) {
            if (!code.isEmpty() && code != after.code)
                after.code = code;
            if (!code.isEmpty())
                settle(uuid);
            m_notPushed.remove(*holder);
            after.notPushed = false;
            m_lastError.reset();
        } else {
            m_notPushed.insert(*holder);
            after.notPushed = true;
            m_lastError = error;
        }
        co_await writeTableToDisk(*holder);
        if (alive.expired())
            co_return;
    }
    m_inFlight.remove(table);
    if (m_pushAgain.remove(table)) {
        // Changed while this push was out: the draft it sent is already behind.
        co_await pushOpenTable(table);
        if (alive.expired())
            co_return;
    }
    co_await closeLeftDrafts();
    if (alive.expired())
        co_return;
    co_await refreshUnsentCount();
}

QCoro::Task<> OpenTableSync::closeLeftDrafts() {
    const auto alive = m_life.watch();
    const auto location = m_session.locationId();
    if (!location)
        co_return;
    co_await loadUnconfirmed();
    if (alive.expired())
        co_return;
    // An order paid before its mirror's answer came back (or whose answer was lost) carries the
    // till's own code, so the server's draft, numbered by the server, would stay open for ever
    // and come back as an open table on the next till that takes the store's tables over. The
    // same uuid with no lines empties that draft; it goes through the upload queue, after the
    // push that created it, and survives a restart.
    const QHash<QString, qint64> unconfirmed = m_unconfirmed;
    for (auto it = unconfirmed.cbegin(); it != unconfirmed.cend(); ++it) {
        if (m_inFlight.contains(it.value()) || tableOfOrder(it.key()))
            continue;
        try {
            const QByteArray emptied = draftOrder(TableOrder{}, it.value(), m_s.now());
            co_await m_s.db().enqueue(*location, QString::fromUtf8(emptied),
                                      QStringLiteral("invoice"), it.key());
            if (alive.expired())
                co_return;
            settle(it.key());
        } catch (...) {
            qCWarning(lcSelling).noquote() << "OpenTableSync::closeLeftDrafts:" << currentError();
            if (alive.expired())
                co_return;
        }
    }
}

void OpenTableSync::settle(const QString& uuid) {
    m_mayBeOnServer.remove(uuid);
    // Settled before the stored set was read: the stored copy must not bring it back.
    const bool early = !m_unconfirmedLoaded;
    if (early)
        m_settledEarly.insert(uuid);
    if (m_unconfirmed.remove(uuid) || early) {
        [[maybe_unused]] auto kept = storeUnconfirmed();
    }
}

void OpenTableSync::forgetUnsentPush(const QString& uuid) {
    if (m_pushesOut.contains(uuid) || m_mayBeOnServer.contains(uuid))
        return;
    // Not remembered as settled: a copy stored by an earlier run, still unread, comes back.
    if (m_unconfirmed.remove(uuid)) {
        [[maybe_unused]] auto kept = storeUnconfirmed();
    }
}

QCoro::Task<bool> OpenTableSync::loadUnconfirmed() {
    if (m_unconfirmedLoaded)
        co_return true;
    const auto alive = m_life.watch();
    std::optional<QString> stored;
    try {
        stored = co_await m_s.db().getSetting(QLatin1String(kUnconfirmedKey));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::loadUnconfirmed:" << currentError();
        co_return false; // tried again on the next run
    }
    if (alive.expired())
        co_return false;
    if (m_unconfirmedLoaded)
        co_return true;
    m_unconfirmedLoaded = true;
    const QJsonObject kept = QJsonDocument::fromJson(stored.value_or(QString()).toUtf8()).object();
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        const auto table = wholeIn(it.value(), 1, std::numeric_limits<qint64>::max());
        if (!table || m_settledEarly.contains(it.key()))
            continue;
        // Stored by an earlier run before its push left: it may have reached the server.
        m_mayBeOnServer.insert(it.key());
        if (!m_unconfirmed.contains(it.key()))
            m_unconfirmed.insert(it.key(), *table);
    }
    m_settledEarly.clear();
    co_return true;
}

QCoro::Task<> OpenTableSync::storeUnconfirmed() {
    const auto alive = m_life.watch();
    // What was stored must not be written over before it has been read.
    if (!co_await loadUnconfirmed() || alive.expired())
        co_return;
    QJsonObject kept;
    for (auto it = m_unconfirmed.cbegin(); it != m_unconfirmed.cend(); ++it)
        kept.insert(it.key(), it.value());
    try {
        co_await m_s.db().setSetting(
            QLatin1String(kUnconfirmedKey),
            QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::storeUnconfirmed:" << currentError();
    }
}

std::optional<qint64> OpenTableSync::tableOfOrder(const QString& uuid) const {
    for (auto it = m_s.book.orders.cbegin(); it != m_s.book.orders.cend(); ++it)
        if (it->uuid == uuid && !it->lines.isEmpty())
            return it.key();
    return std::nullopt;
}

QCoro::Task<> OpenTableSync::refreshUnsentCount() {
    const auto alive = m_life.watch();
    try {
        const qint64 queued = m_s.sync ? co_await m_s.sync->pendingCount() : 0;
        if (alive.expired())
            co_return;
        const qint64 n = queued + m_notPushed.size();
        if (n != m_unsent) {
            m_unsent = n;
            Q_EMIT unsentChanged(n);
        }
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::refreshUnsentCount:" << currentError();
    }
}

QCoro::Task<> OpenTableSync::loadOpenTables() {
    const auto alive = m_life.watch();
    if (co_await loadTablesFromDisk() || alive.expired())
        co_return;
    co_await pullTablesFromServer();
    if (!alive.expired())
        co_await loadTablesFromDisk();
}

QCoro::Task<bool> OpenTableSync::loadTablesFromDisk() {
    const auto alive = m_life.watch();
    try {
        const QList<OpenOrder> rows = co_await m_s.db().openOrders();
        if (rows.isEmpty() || alive.expired())
            co_return !rows.isEmpty();
        QList<OpenOrder> unreadable;
        int restored = 0;
        for (const OpenOrder& row : rows) {
            if (m_s.book.isOpen(row.tableNo))
                continue; // opened here meanwhile: what is in memory is newer
            const auto order = fromDocument(row.payload, row.updatedAt);
            if (!order) {
                unreadable << row;
                continue;
            }
            m_s.book.order(row.tableNo) = *order;
            if (order->notPushed)
                m_notPushed.insert(row.tableNo);
            if (order->code)
                m_s.codes.raiseTo(*order->code);
            ++restored;
        }
        Q_EMIT m_s.redraw();
        if (restored > 0)
            m_s.port().snack(QStringLiteral("%1 open tables restored").arg(restored));
        if (unreadable.isEmpty())
            co_return true;
        m_s.port().snack(QStringLiteral("%1 stored open tables could not be read — kept aside "
                                        "for support")
                             .arg(unreadable.size()));
        // Out of the way of the tables' next orders, which would overwrite them.
        for (const OpenOrder& row : unreadable) {
            co_await m_s.db().setAsideOpenOrder(row.tableNo, row.payload);
            if (alive.expired())
                co_return true;
        }
        co_return true;
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::loadTablesFromDisk:" << currentError();
        // Unknown what is stored: never take the server's tables over it.
        co_return true;
    }
}

QCoro::Task<> OpenTableSync::pullTablesFromServer() {
    const auto alive = m_life.watch();
    if (!m_s.api)
        co_return;
    try {
        const QJsonArray tables = co_await m_s.api->pullOpenOrders();
        int count = 0;
        const QDateTime now = m_s.now();
        for (const QJsonValue& v : tables) {
            const auto table = fromServerRecord(v.toObject(), now);
            if (!table || alive.expired() || m_s.book.isOpen(table->tableNo))
                continue; // a table opened here meanwhile is this till's to keep
            co_await m_s.db().saveOpenOrder(table->tableNo, QString::fromUtf8(table->document));
            ++count;
        }
        if (count > 0 && !alive.expired())
            m_s.port().snack(QStringLiteral("%1 open tables restored from the server").arg(count));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "OpenTableSync::pullTablesFromServer:" << currentError();
    }
}

QCoro::Task<> OpenTableSync::retryRun() {
    const auto alive = m_life.watch();
    if (m_s.sync) {
        try {
            co_await m_s.sync->pushOutbox();
        } catch (...) {
            qCWarning(lcSelling).noquote() << "OpenTableSync::retryRun:" << currentError();
        }
    }
    if (alive.expired())
        co_return;
    const QList<qint64> failed(m_notPushed.cbegin(), m_notPushed.cend());
    for (const qint64 t : failed) {
        if (alive.expired())
            co_return;
        co_await pushOpenTable(t);
    }
    if (alive.expired())
        co_return;
    co_await closeLeftDrafts();
    if (!alive.expired())
        co_await refreshUnsentCount();
}

void OpenTableSync::startTimers() {
    m_retry.start();
}

void OpenTableSync::stopTimers() {
    m_retry.stop();
    m_save.stop();
}

} // namespace kivora
