/*
 * Computes the GuestView that the customer display draws, and decides from the switch and the
 * attached screen whether it shows at all. Table changes, switches of the current table and
 * redraws all end in refresh, which rebuilds the view and emits viewChanged only when it differs.
 * tableChanged recognises a payment as a new sale code whose total matches the order last shown on
 * the same table, now emptied; that starts a thanks period in m_thanks. The period ends by the
 * till's clock or when a line appears on the current table. load must come after the shift's sales
 * are read, so that those sales count as already told.
 */
#include "guest_display.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "screen_settings.h"
#include "selling_state.h"
#include "shell/session.h"
#include "shift.h"
#include "typed_number.h"

#include <QLocale>
#include <cmath>

namespace kivora {

// The sign is taken off and put in front, so -12.5 in USD reads "−$12.50" and not "$-12.50".
QString guestMoney(double amount, const QString& currency) {
    const QString sign = amount < 0 ? QStringLiteral("−") : QString();
    const double a = std::abs(amount);
    // Riel is rounded to whole units: 50000.4 gives "50,000 KHR".
    if (currency == QLatin1String("KHR"))
        return sign + QLocale(QLocale::English).toString(qint64(std::llround(a))) +
               QStringLiteral(" KHR");
    if (currency == QLatin1String("USD"))
        return sign + QLatin1Char('$') + QLocale(QLocale::English).toString(a, 'f', 2);
    return sign + QLocale(QLocale::English).toString(a, 'f', 2) + QLatin1Char(' ') + currency;
}

GuestDisplay::GuestDisplay(SellingState& state, const Shift& shift, ScreenSettings& settings,
                           QObject* parent)
    : QObject(parent), m_s(state), m_shift(shift), m_settings(settings) {
    m_thanksEnd.setSingleShot(true);
    connect(&m_thanksEnd, &QTimer::timeout, this, &GuestDisplay::refresh);
    connect(&m_s, &SellingState::tableChanged, this, &GuestDisplay::tableChanged);
    connect(&m_s, &SellingState::currentChanged, this, &GuestDisplay::refresh);
    // The store's currency and settings arrive with the configuration.
    connect(&m_s, &SellingState::redraw, this, &GuestDisplay::refresh);
    // Built once here, so view() holds a real view before any signal and refresh compares against
    // it.
    m_view = build();
}

void GuestDisplay::setScreenAttached(bool attached) {
    setShowing(m_on, attached);
}

void GuestDisplay::setSwitchedOn(bool on) {
    setShowing(on, m_attached);
}

// showingChanged fires only when the combined value flips: switching on with no screen attached
// changes nothing that is shown.
void GuestDisplay::setShowing(bool on, bool attached) {
    const bool was = showing();
    m_on = on;
    m_attached = attached;
    if (showing() != was)
        Q_EMIT showingChanged(showing());
}

QCoro::Task<> GuestDisplay::load() {
    const auto alive = m_s.alive();
    bool on = false;
    try {
        // If the read throws, `on` stays false, so the display counts as switched off.
        on = co_await m_settings.secondScreen();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "GuestDisplay::load:" << currentError();
    }
    if (alive.expired())
        co_return;
    // The shift's stored sales are read by now; none of them is a payment to thank for.
    m_toldSale = lastSaleCode();
    setSwitchedOn(on);
}

QString GuestDisplay::lastSaleCode() const {
    return m_shift.lastSale().value(QStringLiteral("code")).toString();
}

void GuestDisplay::tableChanged(qint64 table) {
    if (table != m_s.current())
        return; // another table's order is none of the guest's business
    const QString newest = lastSaleCode();
    // A sale code differing from the last one told means a sale was added since; an empty code
    // counts like any other.
    if (newest != m_toldSale) {
        m_toldSale = newest;
        // A payment takes the whole order off its table and adds its sale to the shift.
        const QJsonObject sale = m_shift.lastSale();
        const double total = sale.value(QStringLiteral("total")).toDouble();
        // All three conditions must hold. If table 4 last showed 12.50, is now empty, and the new
        // sale's total is 12.50 (within 0.00005), it is that order's payment; a sale for any other
        // amount only updates m_toldSale.
        if (m_s.peek(table).lines.isEmpty() && table == m_lastOrderTable &&
            std::abs(total - m_lastOrderTotal) < 0.00005) {
            const QString currency = sale.value(QStringLiteral("currency")).toString();
            m_thanks = Thanks{
                m_s.clock().nowMs() + kThanksMs,
                guestMoney(sale.value(QStringLiteral("cash")).toDouble(), currency),
                guestMoney(sale.value(QStringLiteral("change")).toDouble(),
                           sale.value(QStringLiteral("change_currency")).toString(currency))};
            m_thanksEnd.start(kThanksMs);
        }
    }
    refresh();
}

void GuestDisplay::refresh() {
    GuestView v = build();
    if (m_thanks && v.mode == GuestView::Mode::thanks) {
        // Timed by the till's clock: the timer only wakes the check up.
        const qint64 left = m_thanks->untilMs - m_s.clock().nowMs();
        if (!m_thanksEnd.isActive())
            m_thanksEnd.start(int(std::clamp<qint64>(left, 1, kThanksMs)));
    } else {
        m_thanksEnd.stop();
    }
    // An unchanged view emits nothing, so repeated redraws do not make the window draw again.
    if (v == m_view)
        return;
    m_view = std::move(v);
    Q_EMIT viewChanged();
}

// Not const: it may end the thanks and records the shown order's table and total, which
// tableChanged later compares against.
GuestView GuestDisplay::build() {
    GuestView v;
    v.storeName = m_s.session().storeName().value_or(QString());
    const qint64 table = m_s.current();
    const TableOrder& order = m_s.peek(table);
    // The next guest's first dish ends the thanks early.
    if (m_thanks && (m_s.clock().nowMs() >= m_thanks->untilMs || !order.lines.isEmpty()))
        m_thanks.reset();
    if (m_thanks) {
        v.mode = GuestView::Mode::thanks;
        v.tendered = m_thanks->tendered;
        v.change = m_thanks->change;
        return v;
    }
    // An empty current table gives the idle view, which carries only the store's name.
    if (order.lines.isEmpty())
        return v;
    const QString currency = m_s.settings.currency();
    const BillFigures f = m_s.figuresOf(table);
    v.mode = GuestView::Mode::order;
    v.table = table;
    for (const CartLine& l : order.lines)
        v.lines.append({l.name, QString::number(l.qty),
                        guestMoney(roundMoney(l.price * double(l.qty)), currency)});
    // The subtotal is listed only when a discount, a surcharge or VAT makes it differ from the
    // total.
    const bool adjusted = f.reduction != 0 || f.surcharge != 0 || f.vatPct > 0;
    if (adjusted)
        v.figures.append({QStringLiteral("Subtotal"), guestMoney(f.subtotal, currency)});
    // A percentage discount names its rate; a fixed reduction gets the plain label. The amount is
    // negated so that it reads as a minus.
    if (f.reduction != 0)
        v.figures.append({f.discPct > 0
                              ? QStringLiteral("Discount %1%").arg(editableNumber(f.discPct))
                              : QStringLiteral("Discount"),
                          guestMoney(-f.reduction, currency)});
    if (f.surcharge != 0)
        v.figures.append({QStringLiteral("Surcharge"), guestMoney(f.surcharge, currency)});
    if (f.vatPct > 0)
        v.figures.append({QStringLiteral("VAT %1%").arg(editableNumber(f.vatPct)),
                          guestMoney(f.vatVal, currency)});
    v.total = guestMoney(f.total, currency);
    v.totalRiel = guestMoney(double(rielShown(f.total)), QStringLiteral("KHR"));
    // Recorded only when an order is actually shown; idle and thanks views leave the last order in
    // place for the payment check.
    m_lastOrderTable = table;
    m_lastOrderTotal = f.total;
    return v;
}

} // namespace kivora
