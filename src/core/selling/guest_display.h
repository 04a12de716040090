#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace kivora {

class ScreenSettings;
class SellingState;
class Shift;

// One row of the order as the guest sees it.
struct GuestLine {
    QString name;
    QString qty;
    QString amount;
    bool operator==(const GuestLine&) const = default;
};

// A figure under the guest's lines (subtotal, discount, surcharge, VAT), shown only when set.
struct GuestFigure {
    QString label;
    QString value;
    bool operator==(const GuestFigure&) const = default;
};

// Everything the guest-facing screen shows at one moment. The window draws exactly this.
struct GuestView {
    enum class Mode { idle, order, thanks };
    Mode mode = Mode::idle;
    QString storeName;
    // The order of the current table (mode order).
    qint64 table = 0;
    QList<GuestLine> lines;
    QList<GuestFigure> figures;
    QString total;     // in the store's currency
    QString totalRiel; // the same total in riel
    // After a payment (mode thanks), in the currency the guest paid in.
    QString tendered;
    QString change;
    bool operator==(const GuestView&) const = default;
};

// An amount as the guest reads it: "$12.50" for dollars, "50,000 KHR" for riel, else the amount
// with two decimals and the currency code.
QString guestMoney(double amount, const QString& currency);

// What the customer display (a second screen facing the guest) shows, and whether it shows at
// all. It follows the current table only: another table's order never reaches the guest. After
// the current table is paid it thanks the guest with the tendered amount and the change for
// kThanksMs (by the till's clock), until then or until the next order is rung up.
//
// It shows while the "Enable customer display" switch is on and a second screen is attached;
// the screen's owner reports the screens, this decides.
class GuestDisplay : public QObject {
    Q_OBJECT
public:
    static constexpr int kThanksMs = 6000;

    GuestDisplay(SellingState& state, const Shift& shift, ScreenSettings& settings,
                 QObject* parent = nullptr);

    const GuestView& view() const { return m_view; }

    bool switchedOn() const { return m_on; }
    bool screenAttached() const { return m_attached; }
    bool showing() const { return m_on && m_attached; }
    void setScreenAttached(bool attached);
    void setSwitchedOn(bool on);

    // Reads the switch, and takes the shift's sales so far as told (a payment is recognised by
    // a sale that appears after this). A switch that cannot be read counts as off.
    QCoro::Task<> load();

    // Reads the current table and the clock again (the end of the thanks is timed by both).
    void refresh();

Q_SIGNALS:
    void viewChanged();
    void showingChanged(bool showing);

private:
    struct Thanks {
        qint64 untilMs = 0;
        QString tendered;
        QString change;
    };
    void tableChanged(qint64 table);
    void setShowing(bool on, bool attached);
    QString lastSaleCode() const;
    GuestView build();

    SellingState& m_s;
    const Shift& m_shift;
    ScreenSettings& m_settings;
    GuestView m_view;
    bool m_on = false;
    bool m_attached = false;
    std::optional<Thanks> m_thanks;
    QTimer m_thanksEnd;
    // The newest sale already told, and the last order the guest saw (its table and total): a
    // new sale that pays that order, emptying its table, is its payment.
    QString m_toldSale;
    qint64 m_lastOrderTable = 0;
    double m_lastOrderTotal = 0;
};

} // namespace kivora
