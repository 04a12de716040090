/*
 * Keeps this till's shift in memory and in the store database: when it opened, its opening float,
 * whether it was explicitly started, and running takings built one sale at a time. Sales come in
 * through addSale. Until load has read the stored sales back, each new sale is also set aside, so
 * load can rebuild the sums from the stored rows and then add only the set-aside sales whose
 * invoice code the rows lack. ShiftTakings adds up each sale's JSON without rounding and rounds
 * only when figures are asked for. endSession closes the reported sales in the database, resets
 * everything for a new shift, logs and locks the till.
 */
#include "shift.h"

#include "db/app_db.h"
#include "platform/diagnostics.h"
#include "print_actions.h"
#include "printing/print_service.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "typed_number.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>

#include <cmath>

namespace kivora {

// Rounds to cents before formatting. For example, 0.125 becomes round(12.5) = 13, so 0.13 is shown
// as "+0.13", and -2.5 keeps its own minus sign.
QString drawerDifference(double difference) {
    double cents = std::round(difference * 100) / 100;
    if (cents == 0)
        cents = 0; // no "-0.00"
    const QString shown = m2(cents);
    return shown.startsWith(QLatin1Char('-')) ? shown : QLatin1Char('+') + shown;
}

Shift::Shift(SellingState& state) : m_s(state), m_openedAt(state.now()) {}

void Shift::addSale(const QJsonObject& sale) {
    // Counted at once as well, so figures are right before load finishes; load then recounts from
    // scratch.
    if (!m_loaded)
        m_beforeLoad.append(sale);
    count(sale);
}

void Shift::count(const QJsonObject& sale) {
    m_takings.add(sale);
    m_codes.append(sale.value(QStringLiteral("code")).toString());
    m_last = sale;
}

QCoro::Task<> Shift::load() {
    const auto alive = m_s.alive();
    // Whatever the read gives, later sales are only counted: there is nothing left to merge.
    const auto loaded = qScopeGuard([this, alive] {
        if (!alive.expired()) {
            m_loaded = true;
            m_beforeLoad.clear();
        }
    });
    try {
        const auto opening =
            co_await m_s.db().getSetting(QString::fromLatin1(AppDb::kShiftOpeningKey));
        const QList<ShiftSaleRow> rows = co_await m_s.db().shiftSales();
        // Each co_await can outlive the selling state, so the liveness token is checked before any
        // member is touched.
        if (alive.expired())
            co_return;
        const QJsonObject o =
            opening ? QJsonDocument::fromJson(opening->toUtf8()).object() : QJsonObject();
        const QDateTime at =
            QDateTime::fromMSecsSinceEpoch(qint64(o.value(QStringLiteral("opened_at")).toDouble()));
        // No stored opening, text that does not parse as a JSON object (fromJson then gives an
        // empty object), or a missing or non-positive time all make this screen's opening, taken
        // in the constructor, the stored opening of a new shift.
        if (o.isEmpty() || !at.isValid() || at.toMSecsSinceEpoch() <= 0) {
            co_await saveOpening();
            if (alive.expired())
                co_return; // the screen went while the opening was stored
        } else {
            m_openedAt = at;
            m_openingFloat = o.value(QStringLiteral("opening_float")).toDouble();
            // The OR keeps a start made on this screen while the read was waiting.
            m_started = m_started || o.value(QStringLiteral("started")).toBool();
        }
        // The stored sales first, then those paid meanwhile that are not among them.
        const QList<QJsonObject> meanwhile = std::exchange(m_beforeLoad, {});
        // The set-aside sales were already counted by addSale, so the sums are emptied and
        // rebuilt; otherwise those sales would be counted twice.
        m_takings = {};
        m_codes.clear();
        m_last = {};
        QSet<QString> stored;
        for (const ShiftSaleRow& row : rows) {
            count(row.sale);
            stored.insert(row.invoiceNo);
        }
        // A sale is matched to the stored rows by its "code" against the row's invoice number, so
        // a sale that was stored and also paid meanwhile counts once.
        for (const QJsonObject& sale : meanwhile)
            if (!stored.contains(sale.value(QStringLiteral("code")).toString()))
                count(sale);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "Shift::load:" << currentError();
        if (!alive.expired())
            m_s.port().snack(
                QStringLiteral("Could not read this shift's earlier sales (%1) — the Z report "
                               "counts only the sales from now on")
                    .arg(currentReason()));
    }
}

QCoro::Task<> Shift::saveOpening() {
    // opened_at is written as milliseconds since the epoch in a JSON double, the same form load
    // reads back.
    const QJsonObject o{{"opened_at", double(m_openedAt.toMSecsSinceEpoch())},
                        {"opening_float", m_openingFloat},
                        {"started", m_started}};
    co_await m_s.db().setSetting(
        QString::fromLatin1(AppDb::kShiftOpeningKey),
        QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Returns true even when the start dialog succeeds, so the sale that triggered the dialog stops;
// only the next attempt goes through.
QCoro::Task<bool> Shift::blocksSale() {
    if (!m_s.settings.requiresShiftStart() || m_started)
        co_return false;
    co_await start();
    co_return true;
}

QCoro::Task<> Shift::start() {
    if (m_started)
        co_return;
    const QString currency = m_s.settings.currency();
    const auto typed = co_await m_s.port().askNumber(
        {.title = QStringLiteral("Start shift"),
         .label = QStringLiteral("Opening float"),
         .text = QStringLiteral("0"),
         .prefix = currency + QLatin1Char(' '),
         .message = QStringLiteral("This store requires starting a shift before selling.")});
    // Started is checked again because another start may have finished while this dialog was open.
    if (!typed || m_started)
        co_return;
    const auto opening = readTypedNumber(*typed, false, 0.0);
    if (!opening) {
        m_s.port().snack(refusedNumber(*typed));
        co_return;
    }
    // The shift counts as started before the save is attempted. A failed save only warns, so
    // selling can continue on this run, and the started message is still shown.
    m_openingFloat = roundMoney(*opening);
    m_started = true;
    try {
        co_await saveOpening();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "Shift::start:" << currentError();
        m_s.port().snack(
            QStringLiteral("The opening float was not saved (%1)").arg(currentReason()));
    }
    m_s.port().snack(
        QStringLiteral("Shift started — opening float %1 %2").arg(m2(m_openingFloat), currency));
    // The log records the rounded float that was stored, not the text typed.
    co_await m_s.log(QStringLiteral("start_shift"), {.amount = m_openingFloat});
}

// Figures are computed fresh on each call from the running unrounded sums.
ShiftFigures Shift::figures() const {
    return m_takings.figures(m_openingFloat);
}

ShiftFigures shiftFigures(const QList<QJsonObject>& sales, double openingFloat) {
    ShiftTakings takings;
    for (const QJsonObject& sale : sales)
        takings.add(sale);
    return takings.figures(openingFloat);
}

// Cash is not taken from the payment entries. It comes from the drawer_usd and drawer_khr amounts,
// which already have change taken off. Every other method is converted to the store currency and
// added to its own bucket.
void ShiftTakings::add(const QJsonObject& s) {
    ShiftFigures& f = m_sum;
    ++f.orders;
    const auto byMethod = [&f](const QString& method, double amount) {
        if (method == QLatin1String("cash"))
            return;
        if (method == QLatin1String("card"))
            f.card += amount;
        else if (method == QLatin1String("prepaid"))
            f.prepaid += amount;
        else
            f.transfer += amount; // bank transfer, and any other way of paying into the bank
    };
    const double total = s.value(QStringLiteral("total")).toDouble();
    f.sales += total;
    if (s.contains(QStringLiteral("payments"))) {
        for (const QJsonValue& v : s.value(QStringLiteral("payments")).toArray()) {
            const QJsonObject p = v.toObject();
            const double amount = p.value(QStringLiteral("amount")).toDouble();
            byMethod(p.value(QStringLiteral("method")).toString(),
                     p.value(QStringLiteral("currency")).toString() == QLatin1String("KHR")
                         ? amount / kRielPerUsd
                         : amount);
        }
        f.cash += s.value(QStringLiteral("drawer_usd")).toDouble();
        // Riel amounts are kept as whole numbers; the JSON double is truncated.
        f.cashRiel += qint64(s.value(QStringLiteral("drawer_khr")).toDouble());
        f.roundingRiel += qint64(s.value(QStringLiteral("rounding_khr")).toDouble());
        f.unpaid += s.value(QStringLiteral("unpaid")).toDouble();
        // A sale carrying a "bill" key is counted as one split bill.
        if (s.contains(QStringLiteral("bill")))
            ++f.splitBills;
    } else if (s.value(QStringLiteral("method")).toString() == QLatin1String("cash")) {
        // A sale stored before payments were itemised: its total, in the currency paid.
        if (s.value(QStringLiteral("currency")).toString() == QLatin1String("KHR"))
            f.cashRiel += rielShown(total);
        else
            f.cash += total;
    } else {
        // Older non-cash sales carry only one method, so their whole total goes to that method.
        byMethod(s.value(QStringLiteral("method")).toString(), total);
    }
    f.surcharge += s.value(QStringLiteral("surcharge")).toDouble();
    f.discount += s.value(QStringLiteral("reduction")).toDouble();
    f.vat += s.value(QStringLiteral("vat")).toDouble();
}

ShiftFigures ShiftTakings::figures(double openingFloat) const {
    ShiftFigures f = m_sum;
    // Only the money sums are rounded. The orders count, the split bills and the riel figures are
    // integers already.
    for (double* x : {&f.sales, &f.cash, &f.transfer, &f.card, &f.prepaid, &f.unpaid, &f.surcharge,
                      &f.discount, &f.vat})
        *x = roundMoney(*x);
    // The drawer started with the float the shift was opened with; counting nothing more than
    // expected is a difference of zero.
    f.openingFloat = openingFloat;
    // The count starts equal to the expected cash, so the difference stays zero until the drawer
    // is actually counted.
    f.counted = f.expected();
    return f;
}

QCoro::Task<> Shift::printShiftReport(ShiftFigures f) {
    const auto alive = m_s.alive();
    const auto printer = co_await billPrinterOrSay(m_s);
    if (!printer || alive.expired())
        co_return;
    const auto franchise = m_s.session().franchiseId();
    // With no franchise id, the report gets an empty string in its place.
    const QByteArray bytes =
        buildShiftReport(f, franchise ? QString::number(*franchise) : QString(),
                         m_s.session().staffPrintableName(), m_openedAt, m_s.now());
    const auto error = co_await PrintService::send(printer->ip, printer->port, bytes);
    if (alive.expired())
        co_return;
    m_s.port().snack(error ? QStringLiteral("Printer error: ") + *error
                           : QStringLiteral("Z-report printed ✓"));
}

QCoro::Task<> Shift::endSession() {
    const auto alive = m_s.alive();
    // The dialog may ask for a Z report any number of times. Each request starts a print task that
    // is not awaited, and nothing starts once the screen is gone.
    EndSessionAsk ask{figures(), m_openedAt, m_s.now(), [this, alive](ShiftFigures f) {
                          if (!alive.expired()) [[maybe_unused]]
                              auto t = printShiftReport(f);
                      }};
    const auto closing = co_await m_s.port().endSession(ask);
    if (!closing || alive.expired())
        co_return;
    const ShiftFigures f = *closing;
    // The reported sales and the opening leave the store database together; a sale that
    // cannot be taken off stays for the next Z report rather than vanish unreported.
    const QStringList reported = m_codes;
    try {
        co_await m_s.db().closeShift(reported);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "Shift::endSession:" << currentError();
        if (!alive.expired())
            m_s.port().snack(
                QStringLiteral("The shift was not closed (%1) — try again").arg(currentReason()));
        // On failure nothing in memory is reset, so the same shift can be closed again.
        co_return;
    }
    if (alive.expired())
        co_return;
    // The new shift opens now with a zero float and is not started.
    m_takings = {};
    m_codes.clear();
    m_last = {};
    m_beforeLoad.clear();
    m_openingFloat = 0;
    m_started = false;
    m_openedAt = m_s.now();
    // The record is queued before the screen goes; the upload happens later.
    co_await m_s.log(
        QStringLiteral("end_session"),
        {.newV = QStringLiteral("%1 orders • drawer diff %2").arg(f.orders).arg(m2(f.difference())),
         .amount = f.sales});
    // lockTill is only called when it has been set.
    if (!alive.expired() && m_s.lockTill)
        m_s.lockTill();
}

} // namespace kivora
