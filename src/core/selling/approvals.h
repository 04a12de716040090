#pragma once

#include "order_model.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kivora {

class StoreSettings;

// A refusal to show: the information dialog's title and text.
struct Refusal {
    QString title;
    QString text;
    bool operator==(const Refusal&) const = default;
};

// Allowed when the store setting passed in is on, or the staff member is a manager.
std::optional<Refusal> checkAllowed(bool settingOn, bool isManager, const QString& actionWords);
// Within the store's change window after the table was opened.
std::optional<Refusal> withinEditWindow(const StoreSettings& s,
                                        const std::optional<QDateTime>& openedAt,
                                        const QDateTime& now);

// The rule behind reducing or removing a line, without asking anything: what refuses it, if
// anything; `needsApproval` tells whether the manager approval password must still be asked.
struct ReductionCheck {
    std::optional<Refusal> refusal;
    bool needsApproval = false;
};
ReductionCheck checkReduction(const StoreSettings& s, bool kitchenSent, bool isManager,
                              const std::optional<QDateTime>& openedAt, const QDateTime& now,
                              const QString& actionWords);

// The approval password check: SHA-256 of the typed text as UTF-8, lowercase hex, exact.
bool checkApprovalPassword(const QString& typed, const QString& storedHash);
Refusal approvalPasswordNotSet();

// The line editor's quick note.
QString addQuickNote(const QString& note, const QString& quick);
// The line editor's keypad on the quantity (4 characters at most).
QString qtyKeypadPress(const QString& text, const QString& key);
// The line editor's − and + on the quantity: − lowers a value above 1 by one, + raises it by
// one; an unparsable text counts as 0 (so + gives 1), unlike the guest count.
QString stepQty(const QString& text, int step);

// The line editor's Save: the new quantity, price and discount under the permissions. A price
// or discount that is not a number refuses the whole save (`refused` holds the message).
struct LineEdit {
    qint64 qty;
    double price;
    double reduction;
    QString note;
    QString refused;
};
LineEdit saveLineEdit(const CartLine& line, const QString& qtyText, const QString& priceText,
                      const QString& discountText, const QString& note, bool mayEditPrice,
                      bool mayDiscount);

} // namespace kivora
