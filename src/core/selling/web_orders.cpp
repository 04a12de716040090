#include "web_orders.h"

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "open_table_sync.h"
#include "order_views.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "so_do_ban.h"
#include "sync/sync_service.h"

#include <cmath>

namespace kivora {

namespace {
// A whole number within 64 bits, or nothing: converting any other double is undefined.
std::optional<qint64> whole(double d) {
    d = std::trunc(d);
    if (!(d >= -0x1p63 && d < 0x1p63))
        return std::nullopt;
    return qint64(d);
}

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
        return d == std::trunc(d) && whole(d) ? QString::number(*whole(d)) : QString::number(d);
    }
    return QString();
}

// A whole number read from a JSON number or a numeric text (truncated), or nothing.
std::optional<double> numberIn(const QJsonValue& v) {
    if (v.isDouble())
        return v.toDouble();
    if (!v.isString())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Why a web order cannot be accepted onto a table, or nothing when it can: a table number
// that names no table, or a line that cannot be sold (quantity below 1, negative price).
std::optional<QString> cannotAccept(const QJsonObject& order) {
    const QJsonValue tableValue = order.value("table_number");
    const auto table = numberIn(tableValue);
    if (!table || !std::isfinite(*table) || *table < 1 || *table > SoDoBan::kMaxTables) {
        const QString shown = tableValue.isUndefined() || tableValue.isNull()
                                  ? QStringLiteral("none")
                              : text(tableValue).isEmpty() ? QStringLiteral("?")
                                                           : text(tableValue);
        return QStringLiteral("It names no table of this store (table number: %1).").arg(shown);
    }
    for (const QJsonValue& v : order.value("items").toArray()) {
        const QJsonObject l = v.toObject();
        const QString name = text(l.value("name"));
        const auto qty = numberIn(l.value("qty"));
        if (!qty || !std::isfinite(*qty) || *qty < 1 || !whole(*qty))
            return QStringLiteral("Its line \"%1\" has no quantity of at least 1 (%2).")
                .arg(name, qty ? text(l.value("qty")) : QStringLiteral("none"));
        const double price = decimal(l.value("unit_price"));
        if (!std::isfinite(price) || price < 0)
            return QStringLiteral("Its line \"%1\" has a negative price (%2).")
                .arg(name, text(l.value("unit_price")));
    }
    return std::nullopt;
}

void pushLogsSoon(SellingState& s) {
    if (s.sync) [[maybe_unused]]
        auto t = s.sync->pushOrderLogsNow();
}
} // namespace

QString webOrderLineText(const QJsonObject& line) {
    QString t = QStringLiteral("%1× %2")
                    .arg(whole(line.value("qty").toDouble())
                             ? QString::number(*whole(line.value("qty").toDouble()))
                             : text(line.value("qty")))
                    .arg(text(line.value("name")));
    const QString note = text(line.value("note"));
    if (!note.isEmpty())
        t += QStringLiteral(" (") + note + QLatin1Char(')');
    return t;
}

void WebOrders::forget(qint64 id) {
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i)
        if (whole(m_pending[i].toObject().value("id").toDouble()).value_or(0) == id)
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
        m_sync.setOnline(true);
        Q_EMIT m_s.redraw();
        if (m_pending.size() > before)
            m_s.port().snack(QStringLiteral("🔔 %1 QR orders waiting").arg(m_pending.size()));
    } catch (...) {
        if (alive.expired())
            co_return;
        const QString code = loiDeHieu(std::current_exception(), m_s.serverAddress).code;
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
    if (!co_await m_checks.choPhep(m_s.settings.xacNhanDon(), QStringLiteral("confirm QR orders")))
        co_return;
    const qint64 id = whole(order.value("id").toDouble()).value_or(0);
    qint64 table = whole(numberIn(order.value("table_number")).value_or(0)).value_or(0);
    const QJsonArray lines = order.value("items").toArray();
    if (!m_s.peek(table).lines.isEmpty()) {
        const auto choice =
            co_await m_s.port().resolveTableConflict(table, m2(linesAmount(m_s.peek(table))));
        if (!choice || alive.expired())
            co_return;
        if (*choice == QLatin1String("other")) {
            const auto picked = co_await m_s.port().pickFreeTable(m_s.book.busyTables());
            if (!picked || alive.expired())
                co_return;
            table = *picked;
        }
    }
    if (!m_s.api)
        co_return;
    try {
        co_await m_s.api->acceptWebOrder(id);
    } catch (...) {
        if (!alive.expired())
            m_s.port().snack(QStringLiteral("Could not accept the order: ") +
                             loiDeHieu(std::current_exception(), m_s.serverAddress).message);
        co_return;
    }
    if (alive.expired())
        co_return;
    TableOrder& o = m_s.book.order(table);
    if (!o.code)
        o.code = m_s.newCode();
    m_s.book.moBanLuc(table, m_s.now(), m_s.session().userId());
    const QString customer = text(order.value("customer_name"));
    if (!customer.isEmpty())
        o.customer = customer;
    for (const QJsonValue& v : lines) {
        const QJsonObject l = v.toObject();
        const QJsonValue product = l.value("product_id");
        o.lines.append(
            {.productId = text(product.isUndefined() || product.isNull() ? l.value("variation_id")
                                                                         : product),
             .variationId = text(l.value("variation_id")),
             .name = text(l.value("name")),
             .price = decimal(l.value("unit_price")),
             .qty = whole(numberIn(l.value("qty")).value_or(0)).value_or(0),
             .note = text(l.value("note"))});
    }
    forget(id);
    m_s.select(table);
    m_s.setView(SellingState::tables);
    m_s.changed(table);
    m_s.port().snack(QStringLiteral("QR order accepted to Table %1").arg(table));
    co_await m_s.log(QStringLiteral("accept_web_order"),
                     {.oldV = QStringLiteral("web#%1").arg(id),
                      .newV = QStringLiteral("Table %1 • %2 items").arg(table).arg(lines.size()),
                      .amount = decimal(order.value("total"))});
    if (!alive.expired())
        pushLogsSoon(m_s);
}

QCoro::Task<> WebOrders::rejectWebOrder(QJsonObject order) {
    const auto alive = m_s.alive();
    const qint64 id = whole(order.value("id").toDouble()).value_or(0);
    const QString table = text(order.value("table_number"));
    const double total = decimal(order.value("total"));
    const auto sure =
        co_await m_s.port().dialog(QStringLiteral("Reject this QR order?"),
                                   QStringLiteral("Table %1 • $%2").arg(table, m2(total)));
    if (!sure.value_or(false) || alive.expired() || !m_s.api)
        co_return;
    try {
        co_await m_s.api->rejectWebOrder(id);
        if (alive.expired())
            co_return;
        forget(id);
        m_s.port().snack(QStringLiteral("QR order rejected"));
        co_await m_s.logFor(QStringLiteral("reject_web_order"), m_s.current(), m_s.peek().code,
                            {.oldV = QStringLiteral("web#%1").arg(id),
                             .newV = QStringLiteral("Table ") + table,
                             .amount = total});
        if (!alive.expired())
            pushLogsSoon(m_s);
    } catch (...) {
        if (!alive.expired())
            m_s.port().snack(QStringLiteral("Error: ") +
                             loiDeHieu(std::current_exception(), m_s.serverAddress).message);
    }
}

} // namespace kivora
