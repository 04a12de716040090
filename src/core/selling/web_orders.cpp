#include "web_orders.h"

#include "api/http_error.h"
#include "api/pos_api.h"
#include "api/readable_error.h"
#include "db/app_db.h"
#include "open_table_sync.h"
#include "order_views.h"
#include "platform/diagnostics.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "sync/sync_service.h"
#include "table_map.h"
#include "json/json_numbers.h"

#include <QUuid>
#include <cmath>

namespace kivora {

namespace {
// A number that may come as text: read as text and parsed, 0 when it does not parse.
double decimal(const QJsonValue& v) {
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

QString text(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        const auto whole = wholeIn(d, -kMaxExactId, kMaxExactId);
        return whole ? QString::number(*whole) : QString::number(d);
    }
    return QString();
}

// A number from a JSON number or a numeric text, or nothing.
std::optional<double> numberIn(const QJsonValue& v) {
    if (v.isDouble())
        return v.toDouble();
    if (!v.isString())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// A whole number in [lo, hi] from a number or a numeric text, a real one truncated.
std::optional<qint64> truncatedNumber(const QJsonValue& v, qint64 lo, qint64 hi) {
    const auto d = numberIn(v);
    return d ? truncatedIn(*d, lo, hi) : std::nullopt;
}

constexpr int kAcceptTries = 3;

// What a failed accept or reject says about the order on the server.
struct CallFailure {
    // The server may have done it and the answer was lost: anything but the server's own
    // refusal (an envelope) or a request known never to have gone out.
    bool answerLost = false;
    // The server's own answer that the order is no longer pending.
    bool alreadyHandled = false;
    // An answer to a copy of the request that the network layer sent again on its own.
    bool answersACopy = false;
};

CallFailure classify(const std::exception_ptr& failure) {
    CallFailure f;
    const bool mayHaveReached = mayHaveReachedServer(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& e) {
        const bool envelope = e.response() && e.response()->json.isObject();
        f.answerLost = mayHaveReached && !envelope;
        f.alreadyHandled = envelope && e.status() == 409;
        f.answersACopy = e.resent();
    } catch (...) {
        f.answerLost = mayHaveReached;
    }
    return f;
}

// The order's id on the server; nothing when it names no order.
std::optional<qint64> orderId(const QJsonValue& v) {
    return wholeIn(v, 1, kMaxExactId);
}

// Why a web order cannot be accepted onto a table, or nothing when it can: a table number
// that names no table, or a line that cannot be sold (quantity below 1, negative price).
std::optional<QString> cannotAccept(const QJsonObject& order) {
    if (!orderId(order.value("id")))
        return QStringLiteral("It has no order number (id: %1).")
            .arg(text(order.value("id")).isEmpty() ? QStringLiteral("none")
                                                   : text(order.value("id")));
    const QJsonValue tableValue = order.value("table_number");
    if (!truncatedNumber(tableValue, 1, TableMap::kMaxTables)) {
        const QString shown = tableValue.isUndefined() || tableValue.isNull()
                                  ? QStringLiteral("none")
                              : text(tableValue).isEmpty() ? QStringLiteral("?")
                                                           : text(tableValue);
        return QStringLiteral("It names no table of this store (table number: %1).").arg(shown);
    }
    for (const QJsonValue& v : order.value("items").toArray()) {
        const QJsonObject l = v.toObject();
        const QString name = text(l.value("name"));
        if (!truncatedNumber(l.value("qty"), 1, kMaxQuantity))
            return QStringLiteral("Its line \"%1\" has no quantity of at least 1 (%2).")
                .arg(name,
                     numberIn(l.value("qty")) ? text(l.value("qty")) : QStringLiteral("none"));
        const double price = decimal(l.value("unit_price"));
        if (!std::isfinite(price) || price < 0)
            return QStringLiteral("Its line \"%1\" has a negative price (%2).")
                .arg(name, text(l.value("unit_price")));
        if (price > kMaxMoney)
            return QStringLiteral("Its line \"%1\" has a price beyond any sale (%2).")
                .arg(name, text(l.value("unit_price")));
    }
    return std::nullopt;
}

void pushLogsSoon(SellingState& s) {
    if (s.sync) [[maybe_unused]]
        auto t = s.sync->pushOrderLogsNow();
}

// The lines of an order that passed cannotAccept.
QList<CartLine> linesOf(const QJsonArray& items) {
    QList<CartLine> lines;
    for (const QJsonValue& v : items) {
        const QJsonObject l = v.toObject();
        const QJsonValue product = l.value("product_id");
        lines.append(
            {.productId = text(product.isUndefined() || product.isNull() ? l.value("variation_id")
                                                                         : product),
             .variationId = text(l.value("variation_id")),
             .name = text(l.value("name")),
             .price = decimal(l.value("unit_price")),
             .qty = *truncatedNumber(l.value("qty"), 1, kMaxQuantity),
             .note = text(l.value("note"))});
    }
    return lines;
}

LogFields acceptLog(qint64 id, qint64 table, qsizetype lineCount, const QJsonObject& order) {
    return {.oldV = QStringLiteral("web#%1").arg(id),
            .newV = QStringLiteral("Table %1 • %2 items").arg(table).arg(lineCount),
            .amount = decimal(order.value("total"))};
}

// What an accept needs once its screen has closed, taken from the screen as it closed.
struct ClosedScreen {
    AppDb* db = nullptr; // outlives every screen of its store
    QString code;        // for a table whose stored order has none
    std::optional<qint64> staffId;
    QDateTime at;
    qint64 locationId = 0;
    QByteArray logRecord;
};

// Adds the lines to the table's stored order in one transaction: what a stored order that
// cannot be read holds is the loader's to set aside, so nothing of it is written over. Nothing
// when the row was written; else the unreadable text.
std::optional<QString> addToStoredOrder(Connection& c, const ClosedScreen& closed, qint64 table,
                                        const QString& customer, const QList<CartLine>& lines) {
    return c.transaction([&]() -> std::optional<QString> {
        TableOrder o;
        {
            Query row = c.prepare("SELECT payload, updated_at FROM open_orders WHERE table_no = ?");
            row->bind(1, table);
            if (row->step()) {
                const auto stored = fromDocument(row->text(0), row->int64(1));
                if (!stored)
                    return row->text(0);
                o = *stored;
            }
        }
        if (!o.code)
            o.code = closed.code;
        if (!o.openedAt)
            o.openedAt = closed.at;
        if (!o.openedBy)
            o.openedBy = closed.staffId;
        if (!customer.isEmpty())
            o.customer = customer;
        o.lines += lines;
        // The next screen mirrors it: the server has never seen these lines on the table.
        o.notPushed = true;
        Query save = c.prepare("INSERT INTO open_orders (table_no, payload, updated_at) "
                               "VALUES (?, ?, ?) ON CONFLICT(table_no) DO UPDATE SET "
                               "payload = excluded.payload, updated_at = excluded.updated_at");
        save->bind(1, table)
            .bind(2, QString::fromUtf8(toDocument(o)))
            .bind(3, closed.at.toMSecsSinceEpoch())
            .exec();
        return std::nullopt;
    });
}

// An order accepted on the server after its screen closed: its lines would otherwise land
// nowhere. They go to the table's stored order, where the next screen restores them.
QCoro::Task<> storeAcceptedLines(ClosedScreen closed, qint64 table, QString customer,
                                 QList<CartLine> lines) {
    AppDb& db = *closed.db;
    try {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto unreadable = co_await db.run(
                [=](Connection& c) { return addToStoredOrder(c, closed, table, customer, lines); });
            if (!unreadable)
                break;
            co_await db.setAsideOpenOrder(table, *unreadable);
        }
        co_await db.enqueue(closed.locationId, QString::fromUtf8(closed.logRecord),
                            QStringLiteral("order_log"),
                            QUuid::createUuid().toString(QUuid::WithoutBraces));
    } catch (...) {
        qCWarning(lcSelling).noquote()
            << "WebOrders: accepted lines for table" << table << "not stored:" << currentError();
    }
}
} // namespace

struct WebOrders::Running {
    qint64 table = 0;
    qsizetype lineCount = 0;
    QJsonObject order;
    // Set when the screen closes before the server answers.
    std::optional<ClosedScreen> closed;
};

WebOrders::~WebOrders() {
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        Running& r = **it;
        const TableOrder& o = m_s.peek(r.table);
        ClosedScreen closed{.db = &m_s.db(),
                            .code = o.code ? *o.code : m_s.newCode(),
                            .staffId = m_s.session().userId(),
                            .at = m_s.now(),
                            .locationId = m_s.session().locationId().value_or(0)};
        closed.logRecord =
            orderLogRecord(QStringLiteral("accept_web_order"), closed.code, r.table, m_s.session(),
                           closed.at, acceptLog(it.key(), r.table, r.lineCount, r.order));
        r.closed = std::move(closed);
    }
}

QString webOrderLineText(const QJsonObject& line) {
    QString t =
        QStringLiteral("%1× %2")
            .arg(truncatedNumber(line.value("qty"), -kMaxQuantity, kMaxQuantity).value_or(0))
            .arg(text(line.value("name")));
    const QString note = text(line.value("note"));
    if (!note.isEmpty())
        t += QStringLiteral(" (") + note + QLatin1Char(')');
    return t;
}

void WebOrders::forget(qint64 id) {
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i)
        if (orderId(m_pending[i].toObject().value("id")) == id)
            m_pending.removeAt(i);
    Q_EMIT m_s.redraw();
}

QCoro::Task<> WebOrders::pollWebOrders() {
    const auto alive = m_s.alive();
    const auto location = m_s.session().locationId();
    if (!location || !m_s.api)
        co_return;
    try {
        const WebOrdersAnswer answer = co_await m_s.api->pullWebOrders(*location);
        if (alive.expired())
            co_return;
        const qsizetype before = m_pending.size();
        m_pending = answer.data;
        m_accepted.clear(); // what the server lists now is what still waits
        // An order whose accept lost its answer stays on screen until the staff settle it,
        // even when the server no longer lists it: it may be waiting on no other till.
        for (auto it = m_doubtful.cbegin(); it != m_doubtful.cend(); ++it) {
            bool listed = false;
            for (const QJsonValue& v : std::as_const(m_pending))
                listed = listed || orderId(v.toObject().value("id")) == it.key();
            if (!listed)
                m_pending.append(it.value());
        }
        m_sync.setOnline(true);
        Q_EMIT m_s.redraw();
        if (m_pending.size() > before)
            m_s.port().snack(QStringLiteral("🔔 %1 QR orders waiting").arg(m_pending.size()));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "WebOrders::pollWebOrders:" << currentError();
        if (alive.expired())
            co_return;
        const QString code = readableError(std::current_exception(), m_s.serverAddress).code;
        m_sync.setOnline(code != QLatin1String("OFFLINE") && code != QLatin1String("TIMEOUT"));
    }
}

QCoro::Task<> WebOrders::acceptWebOrder(QJsonObject order) {
    const auto alive = m_s.alive();
    if (const auto reason = cannotAccept(order)) {
        // Nothing is accepted: the order stays pending on the server, to be rejected there or
        // here.
        co_await m_s.port().info(QStringLiteral("Cannot accept this QR order"),
                                 *reason + QStringLiteral("\n\nIt stays waiting; reject it and "
                                                          "ask the guests to order again."));
        co_return;
    }
    const qint64 id = *orderId(order.value("id"));
    if (m_accepting.contains(id) || m_accepted.contains(id)) {
        m_s.port().snack(QStringLiteral("QR order %1 was already accepted").arg(id));
        co_return;
    }
    m_accepting.insert(id);
    const bool accepted = co_await acceptNow(std::move(order), id);
    if (alive.expired())
        co_return;
    m_accepting.remove(id);
    if (accepted)
        m_accepted.insert(id);
}

QCoro::Task<bool> WebOrders::acceptNow(QJsonObject order, qint64 id) {
    const auto alive = m_s.alive();
    if (!co_await m_checks.checkAllowed(m_s.settings.mayConfirmOrders(),
                                        QStringLiteral("confirm QR orders")))
        co_return false;
    qint64 table = *truncatedNumber(order.value("table_number"), 1, TableMap::kMaxTables);
    const QJsonArray lines = order.value("items").toArray();
    if (!m_s.peek(table).lines.isEmpty()) {
        const auto choice =
            co_await m_s.port().resolveTableConflict(table, m2(linesAmount(m_s.peek(table))));
        if (!choice || alive.expired())
            co_return false;
        if (*choice == QLatin1String("other")) {
            const auto picked = co_await m_s.port().pickFreeTable(m_s.book.busyTables());
            if (!picked || alive.expired())
                co_return false;
            table = *picked;
        }
    }
    if (!m_s.api)
        co_return false;
    const auto running = std::make_shared<Running>(
        Running{.table = table, .lineCount = lines.size(), .order = order});
    m_running.insert(id, running);
    // An accept whose answer was lost may have been done: it is sent again, and a server that
    // then says the order was already handled may mean this till's own lost accept or another
    // till's. Only the staff can tell; they are asked rather than the order being dropped.
    std::exception_ptr failure;
    for (int attempt = 0; attempt < kAcceptTries; ++attempt) {
        try {
            co_await m_s.api->acceptWebOrder(id);
            failure = nullptr;
            break;
        } catch (...) {
            failure = std::current_exception();
            qCWarning(lcSelling).noquote() << "WebOrders::acceptWebOrder:" << currentError();
        }
        if (alive.expired())
            break;
        const CallFailure why = classify(failure);
        if (why.answersACopy)
            m_doubtful.insert(id, order);
        if (!why.answerLost)
            break;
        m_doubtful.insert(id, order);
    }
    if (failure && !alive.expired()) {
        m_running.remove(id);
        const ReadableError error = readableError(failure, m_s.serverAddress);
        if (!m_doubtful.contains(id) || !classify(failure).alreadyHandled) {
            m_s.port().snack(QStringLiteral("Could not accept the order: ") + error.message);
            co_return false;
        }
        const auto add = co_await m_s.port().dialog(
            QStringLiteral("QR order %1 may already be accepted").arg(id),
            QStringLiteral("The server did not answer when this till accepted the order for "
                           "Table %1, and now says: %2\n\nIf no other till has this order, "
                           "press OK to add its %3 items to Table %1 here.")
                .arg(table)
                .arg(error.message)
                .arg(lines.size()));
        if (alive.expired())
            co_return false;
        m_doubtful.remove(id);
        if (!add.value_or(false)) {
            forget(id);
            m_s.port().snack(QStringLiteral("QR order %1 left to the other tills").arg(id));
            co_return false;
        }
    } else if (failure) {
        // The screen closed meanwhile; nothing was confirmed to have been accepted.
        co_return false;
    }
    if (alive.expired()) {
        // Accepted on the server while the screen closed (a lock, a refused token).
        if (running->closed)
            co_await storeAcceptedLines(*running->closed, table, text(order.value("customer_name")),
                                        linesOf(lines));
        else
            qCWarning(lcSelling) << "WebOrders: order" << id << "accepted with no screen left";
        co_return false;
    }
    m_running.remove(id);
    m_doubtful.remove(id);
    TableOrder& o = m_s.book.order(table);
    if (!o.code)
        o.code = m_s.newCode();
    m_s.book.markOpened(table, m_s.now(), m_s.session().userId());
    const QString customer = text(order.value("customer_name"));
    if (!customer.isEmpty())
        o.customer = customer;
    o.lines += linesOf(lines);
    forget(id);
    m_s.select(table);
    m_s.setView(SellingState::tables);
    m_s.changed(table);
    m_s.port().snack(QStringLiteral("QR order accepted to Table %1").arg(table));
    co_await m_s.log(QStringLiteral("accept_web_order"), acceptLog(id, table, lines.size(), order));
    if (!alive.expired())
        pushLogsSoon(m_s);
    co_return true;
}

QCoro::Task<> WebOrders::rejectWebOrder(QJsonObject order) {
    const auto alive = m_s.alive();
    const auto id = orderId(order.value("id"));
    if (!id) {
        co_await m_s.port().info(QStringLiteral("Cannot reject this QR order"),
                                 QStringLiteral("It has no order number; reject it on the "
                                                "management website."));
        co_return;
    }
    const QString table = text(order.value("table_number"));
    const double total = decimal(order.value("total"));
    const auto sure =
        co_await m_s.port().dialog(QStringLiteral("Reject this QR order?"),
                                   QStringLiteral("Table %1 • $%2").arg(table, m2(total)));
    if (!sure.value_or(false) || alive.expired() || !m_s.api)
        co_return;
    try {
        co_await m_s.api->rejectWebOrder(*id);
        if (alive.expired())
            co_return;
        m_doubtful.remove(*id);
        forget(*id);
        m_s.port().snack(QStringLiteral("QR order rejected"));
        co_await m_s.logFor(QStringLiteral("reject_web_order"), m_s.current(), m_s.peek().code,
                            {.oldV = QStringLiteral("web#%1").arg(*id),
                             .newV = QStringLiteral("Table ") + table,
                             .amount = total});
        if (!alive.expired())
            pushLogsSoon(m_s);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "WebOrders::rejectWebOrder:" << currentError();
        if (alive.expired())
            co_return;
        m_s.port().snack(QStringLiteral("Error: ") +
                         readableError(std::current_exception(), m_s.serverAddress).message);
        // An order kept on screen after a lost accept answer, which the staff now turn away:
        // the server has it handled, so it goes from the screen too.
        if (m_doubtful.contains(*id) && classify(std::current_exception()).alreadyHandled) {
            m_doubtful.remove(*id);
            forget(*id);
        }
    }
}

} // namespace kivora
