/*
 * Carries out the session actions on the selling state: on-demand sync, the sync figures for the
 * statistics dialog, locking the till and quitting. Each long action takes an alive token first
 * and checks it after every wait, so a screen that closes meanwhile ends the coroutine without
 * touching the state or the prompt port. Open tables that failed to upload are retried through
 * OpenTableSync. syncNow keeps a fixed order: outbox push, table pushes, store documents (with a
 * configuration reload when any changed), catalogue pull, then the reload hook and the unsent
 * counts.
 */
#include "session_actions.h"
#include "platform/on_pool.h"

#include "api/readable_error.h"
#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "open_table_sync.h"
#include "platform/diagnostics.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "sync/store_documents.h"
#include "sync/sync_service.h"

#include "platform/signal_wait.h"
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace kivora {

namespace {
const QString kStamp = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// Tables opened for guests, with or without dishes yet: all of them are kept on quitting.
qint64 openTables(const SellingState& s) {
    // Counts every order in the book that reports itself open; the same count feeds both the
    // figures and the quit prompt.
    return std::count_if(s.book.orders.cbegin(), s.book.orders.cend(),
                         [](const TableOrder& o) { return o.isOpen(); });
}

// Waits for `task` at most `ms`; the task goes on by itself when the time is up.
QCoro::Task<> atMost(QCoro::Task<> task, int ms) {
    // The flag is shared so the detached runner can still set it after this coroutine has given up
    // waiting and returned; a plain local would be gone by then.
    auto done = std::make_shared<bool>(false);
    auto runner = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            qCWarning(lcSelling).noquote() << "atMost:" << currentError();
        }
        *flag = true;
    };
    // Started and never awaited: the runner carries on by itself and logs its own errors, so
    // nothing escapes when this function stops waiting.
    [[maybe_unused]] auto r = runner(std::move(task), done);
    QElapsedTimer timer;
    timer.start();
    // Awaiting QTimer::timeout as a signal binds a reference to Qt's null private-signal tag
    // (undefined behaviour the sanitizer build traps on); the timer's own awaiter does not.
    while (!*done && timer.elapsed() < ms)
        co_await sleepFor(std::chrono::milliseconds(50));
}

// Errors from pushOutbox are not caught here; it is atMost's runner that catches and logs them.
QCoro::Task<> pushIgnoringErrors(SyncService* sync) {
    if (sync)
        co_await sync->pushOutbox();
}
} // namespace

QCoro::Task<QList<StatusRow>> SessionActions::syncFigures() {
    const auto counts = co_await m_s.db().queueStats();
    // Counting the journal's lines reads the whole file: on the pool, not the UI thread. The
    // journal is the till's own, kept for the life of the process.
    const InvoiceJournal* journal = m_s.journal;
    const qint64 journalLines =
        journal ? co_await onPool([journal] { return journal->lineCount(); }) : 0;
    const auto lastUpload = co_await m_s.db().lastPushTime();
    const Session& session = m_s.session();
    // The catalogue watermark is stored per business and location, and a missing id is read as 0.
    // When the setting is absent or is not a valid ISO date with milliseconds, the row shows a
    // dash.
    const auto watermark = co_await m_s.db().getSetting(SyncService::watermarkKey(
        session.businessId().value_or(0), session.locationId().value_or(0)));
    QString catalogue = QStringLiteral("—");
    if (watermark) {
        const QDateTime t = QDateTime::fromString(*watermark, Qt::ISODateWithMs);
        if (t.isValid())
            catalogue = t.toLocalTime().toString(kStamp);
    }
    const qint64 pending = counts.value(QString::fromLatin1(AppDb::kPending));
    const qint64 failed = counts.value(QString::fromLatin1(AppDb::kFailed));
    // Counts open tables whose upload has not gone through, apart from the invoice queue counted
    // above.
    const qint64 tables = m_sync.notPushed().size();
    co_return QList<StatusRow>{
        {QStringLiteral("POS Ver"), QStringLiteral(KIVORA_VERSION), false},
        {QStringLiteral("Invoices not synchronized"), QString::number(pending), pending > 0},
        {QStringLiteral("Invoices with sync errors"), QString::number(failed), failed > 0},
        {QStringLiteral("Tables not synchronized"), QString::number(tables), tables > 0},
        {QStringLiteral("Open tables"), QString::number(openTables(m_s)), false},
        {QStringLiteral("Invoices in the backup log"), QString::number(journalLines), false},
        {QStringLiteral("Product list updated"), catalogue, false},
        {QStringLiteral("Last invoice upload"),
         lastUpload ? lastUpload->toLocalTime().toString(kStamp) : QStringLiteral("—"), false}};
}

QCoro::Task<> SessionActions::syncNow() {
    const auto alive = m_s.alive();
    m_s.port().busy(QStringLiteral("Synchronizing data…"));
    QString title;
    QList<QPair<QString, QString>> rows;
    try {
        // Without a sync service the push counts stay zero, so the title reads "Synchronized".
        const PushResult pushed = m_s.sync ? co_await m_s.sync->pushOutbox() : PushResult{};
        if (alive.expired())
            co_return;
        // The loop walks a copy rather than the live not-pushed set, which stays free to change
        // during each awaited push.
        const QList<qint64> failedTables(m_sync.notPushed().cbegin(), m_sync.notPushed().cend());
        for (const qint64 t : failedTables) {
            co_await m_sync.pushOpenTable(t);
            if (alive.expired())
                co_return;
        }
        QStringList changed;
        if (m_storeDocuments) {
            changed = co_await m_storeDocuments->sync();
            if (alive.expired())
                co_return;
            // Configuration is reloaded only when the store documents reported changes and a
            // reload hook is wired.
            if (!changed.isEmpty() && reloadConfig)
                co_await reloadConfig();
        }
        PullResult pulled;
        if (m_s.sync)
            pulled = co_await m_s.sync->pull();
        if (alive.expired())
            co_return;
        if (m_reload)
            co_await m_reload();
        co_await m_sync.refreshUnsentCount();
        const qint64 unsent = co_await m_s.db().unsentCount();
        if (alive.expired())
            co_return;
        // The title depends only on failed outbox records; table pushes and the pull show up only
        // when they throw, through the error branch.
        title = pushed.failed == 0 ? QStringLiteral("Synchronized")
                                   : QStringLiteral("Synchronized with errors");
        rows = {{QStringLiteral("Records sent"), QString::number(pushed.done)},
                {QStringLiteral("Failed"), QString::number(pushed.failed)},
                {QStringLiteral("Products pulled"), QString::number(pulled.products)},
                {QStringLiteral("Prices pulled"), QString::number(pulled.variations)},
                {QStringLiteral("Customers pulled"), QString::number(pulled.customers)},
                {QStringLiteral("Settings updated"),
                 changed.isEmpty() ? QStringLiteral("no") : QString::number(changed.size())},
                {QStringLiteral("Still unsent"), QString::number(unsent)}};
    } catch (...) {
        qCWarning(lcSelling).noquote() << "SessionActions::syncNow:" << currentError();
        // If the screen closed during the failing step, nothing is shown at all.
        if (alive.expired())
            co_return;
        title = QStringLiteral("Sync error");
        rows = {{QStringLiteral("Reason"),
                 readableError(std::current_exception(), m_s.serverAddress).message}};
    }
    // Busy is cleared after the try block, so the success and error paths both report through the
    // same dialog.
    m_s.port().busy(std::nullopt);
    co_await m_s.port().report(title, rows);
}

QCoro::Task<std::optional<QList<StatusRow>>> SessionActions::statistics() {
    // A refused permission returns nothing without reading any figures.
    if (!co_await m_checks.checkAllowed(m_s.settings.mayViewReports(),
                                        QStringLiteral("view reports")))
        co_return std::nullopt;
    try {
        co_return co_await syncFigures();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "SessionActions::statistics:" << currentError();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<StatusRow>>> SessionActions::refreshStatistics() {
    const auto alive = m_s.alive();
    try {
        // A failed outbox push is only logged: the tables are still retried and the figures still
        // read, so the dialog shows current counts even when the push fails.
        if (m_s.sync)
            co_await m_s.sync->pushOutbox();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "SessionActions::refreshStatistics:" << currentError();
    }
    const QList<qint64> failedTables(m_sync.notPushed().cbegin(), m_sync.notPushed().cend());
    for (const qint64 t : failedTables) {
        if (alive.expired())
            co_return std::nullopt;
        co_await m_sync.pushOpenTable(t);
    }
    if (alive.expired())
        co_return std::nullopt;
    try {
        co_return co_await syncFigures();
    } catch (...) {
        // The dialog that asked runs this detached: an error let through would be lost there
        // and leave its button waiting for ever.
        qCWarning(lcSelling).noquote() << "SessionActions::refreshStatistics:" << currentError();
        if (!alive.expired())
            m_s.port().snack(QStringLiteral("Could not read the figures: ") +
                             readableError(std::current_exception(), m_s.serverAddress).message);
    }
    co_return std::nullopt;
}

QCoro::Task<> SessionActions::lockTill() {
    const auto alive = m_s.alive();
    // Marking the current table as changed lets the save below include it before the till locks.
    m_s.changed(m_s.current());
    co_await m_sync.saveChangedTables();
    if (!alive.expired() && m_s.lockTill)
        m_s.lockTill();
}

QCoro::Task<> SessionActions::confirmQuit() {
    const auto alive = m_s.alive();
    // Counted before asking, so the prompt can state how many records are still unsent.
    const qint64 pending = co_await m_s.db().unsentCount();
    if (alive.expired())
        co_return;
    QStringList parts;
    if (const qint64 open = openTables(m_s); open > 0)
        parts << QStringLiteral("%1 tables are still open — they are kept and will be there next "
                                "time.")
                     .arg(open);
    parts << (pending == 0 ? QStringLiteral("Everything has been sent to the server.")
                           : QStringLiteral("%1 record(s) have NOT reached the server yet. "
                                            "Closing will try to send them now.")
                                 .arg(pending));
    const auto quit = co_await m_s.port().dialog(QStringLiteral("Quit the application?"),
                                                 parts.join(QStringLiteral("\n\n")));
    // A dismissed dialog with no answer counts as No.
    if (!quit.value_or(false) || alive.expired())
        co_return;
    m_s.changed(m_s.current());
    co_await m_sync.saveChangedTables();
    if (alive.expired())
        co_return;
    if (pending > 0) {
        // The upload gets at most eight seconds; after that the push carries on detached, and the
        // count below shows how far it got.
        co_await atMost(pushIgnoringErrors(m_s.sync), 8000);
        if (alive.expired())
            co_return;
        const qint64 still = co_await m_s.db().unsentCount();
        if (alive.expired())
            co_return;
        // The second prompt appears only when records remain after the push; otherwise quitting
        // goes straight ahead.
        if (still > 0) {
            const auto anyway = co_await m_s.port().dialog(
                QStringLiteral("Still %1 record(s) unsent").arg(still),
                QStringLiteral("They are saved on this machine and will be sent the next time you "
                               "sign in to THIS store. Nothing is lost.\n\nQuit anyway?"));
            if (!anyway.value_or(false) || alive.expired())
                co_return;
        }
    }
    // When quitApp is not set, confirming ends here with the tables saved and the push tried.
    if (quitApp)
        quitApp();
}

} // namespace kivora
