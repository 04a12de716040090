/*
 * Implements the shared selling state: it finds table orders in the book, works out bill figures
 * from an order and the store settings, and makes new order codes from the clock and the session.
 * Changes to the view or the current table emit their signal only when the value really changes.
 * Order-log writes report how they went through writeFailed and writeSucceeded. These keep a map
 * of the write kinds that are failing, and failingWritesNotice builds the lasting on-screen text
 * from it.
 */
#include "selling_state.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "prompt_port.h"
#include "shell/session.h"

namespace kivora {

namespace {
const QString kOrderLog = QStringLiteral("Order log");
} // namespace

SellingState::SellingState(AppDb& db, const Session& session, const Clock& clock, PromptPort& port,
                           QObject* parent)
    : QObject(parent), m_db(db), m_session(session), m_clock(clock), m_port(port) {}

QDateTime SellingState::now() const {
    return m_clock.now();
}

const TableOrder& SellingState::peek(qint64 table) const {
    // A single static empty order stands in for tables the book does not hold, so callers get a
    // reference that stays valid after the call; it is const and is never filled.
    static const TableOrder empty;
    const TableOrder* o = book.find(table);
    return o ? *o : empty;
}

BillFigures SellingState::figures() const {
    return figuresOf(book.current);
}

BillFigures SellingState::figuresOf(qint64 table) const {
    return BillFigures::of(peek(table), settings);
}

QString SellingState::newCode() {
    return codes.next(now(), m_session.franchiseId(), m_session.posNo());
}

void SellingState::select(qint64 table) {
    if (table == book.current)
        return;
    book.current = table;
    Q_EMIT currentChanged(table);
}

void SellingState::setView(int view) {
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged(view);
}

void SellingState::changed(qint64 table) {
    Q_EMIT tableChanged(table);
}

QCoro::Task<> SellingState::log(QString action, LogFields fields) {
    co_await logFor(std::move(action), book.current, peek().code, std::move(fields));
}

QCoro::Task<> SellingState::logFor(QString action, qint64 table, std::optional<QString> code,
                                   LogFields fields) {
    // The token is taken before the wait so that, if the state is destroyed during the database
    // write, the failure or success bookkeeping is skipped instead of touching a dead object.
    const auto life = alive();
    try {
        co_await writeOrderLog(m_db, m_session, m_clock, action, code, table, std::move(fields));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "SellingState::logFor:" << action << currentError();
        if (!life.expired())
            writeFailed(kOrderLog, currentReason());
        co_return;
    }
    if (!life.expired())
        writeSucceeded(kOrderLog);
}

void SellingState::logLater(const QString& action, LogFields fields) {
    [[maybe_unused]] auto task = log(action, std::move(fields));
}

void SellingState::writeFailed(const QString& what, const QString& reason) {
    // A snack appears only the first time a kind fails. A repeat with the same reason changes
    // nothing. A new reason updates the map and emits the signal, but shows no second snack. For
    // example, "disk full" twice gives one snack and one signal.
    const bool first = !m_failingWrites.contains(what);
    if (!first && m_failingWrites.value(what) == reason)
        return;
    m_failingWrites.insert(what, reason);
    if (first)
        m_port.snack(QStringLiteral("%1 not saved on this till (%2)").arg(what, reason));
    Q_EMIT failingWritesChanged();
}

void SellingState::writeSucceeded(const QString& what) {
    if (m_failingWrites.remove(what) > 0)
        Q_EMIT failingWritesChanged();
}

QString SellingState::failingWritesNotice() const {
    if (m_failingWrites.isEmpty())
        return {};
    QStringList parts;
    for (auto it = m_failingWrites.cbegin(); it != m_failingWrites.cend(); ++it)
        parts << QStringLiteral("%1 (%2)").arg(it.key(), it.value());
    return QStringLiteral("NOT SAVED ON THIS TILL: %1 — keep the orders on screen, free disk "
                          "space or call support")
        .arg(parts.join(QStringLiteral(", ")));
}

} // namespace kivora
