/*
 * Decides whether staff may change an order, shapes the refusal dialog's title and text, and reads
 * the line editor's fields. checkReduction asks StoreSettings::reductionBlocker for a reason word
 * and maps it onto checkAllowed, a fixed kitchen refusal or withinEditWindow; when nothing blocks,
 * only the approval-password setting remains. The current time is passed in rather than read.
 */
#include "approvals.h"

#include "sync/store_settings.h"
#include "table_book.h"
#include "typed_number.h"

#include <QCryptographicHash>
#include <algorithm>

namespace kivora {

std::optional<Refusal> checkAllowed(bool settingOn, bool isManager, const QString& actionWords) {
    if (settingOn || isManager)
        return std::nullopt;
    return Refusal{QStringLiteral("Not allowed"),
                   QStringLiteral("The store configuration does not allow \"%1\" for a sales "
                                  "assistant.\n\nA store manager can do it, or change it on the "
                                  "management web, CONFIGURATION page.")
                       .arg(actionWords)};
}

std::optional<Refusal> withinEditWindow(const StoreSettings& s,
                                        const std::optional<QDateTime>& openedAt,
                                        const QDateTime& now) {
    // No limit when it is zero or less, or the opening time is unknown. Minutes are truncated:
    // opened 10:00:00, checked 10:15:59 is 15 and passes a 15-minute limit; at 10:16:00 it is 16
    // and is refused.
    const qint64 limit = s.changeMinutes();
    if (limit <= 0 || !openedAt)
        return std::nullopt;
    const qint64 minutes = openedAt->secsTo(now) / 60;
    if (minutes <= limit)
        return std::nullopt;
    return Refusal{
        QStringLiteral("Time limit passed"),
        QStringLiteral("This order was opened %1 minutes ago.\n\nThe store configuration "
                       "only allows changes within %2 minutes.")
            .arg(minutes)
            .arg(limit)};
}

ReductionCheck checkReduction(const StoreSettings& s, bool kitchenSent, bool isManager,
                              const std::optional<QDateTime>& openedAt, const QDateTime& now,
                              const QString& actionWords) {
    // Without an opening time the order counts as 0 minutes old.
    const qint64 minutes = openedAt ? openedAt->secsTo(now) / 60 : 0;
    const auto block = s.reductionBlocker(kitchenSent, isManager, minutes);
    ReductionCheck r;
    // "permission" reuses checkAllowed with both flags off so the wording matches; any other word,
    // empty included, means nothing blocks and only the password setting is left.
    if (block == QLatin1String("permission")) {
        r.refusal = checkAllowed(false, false, actionWords);
    } else if (block == QLatin1String("kitchen")) {
        r.refusal =
            Refusal{QStringLiteral("Not allowed"),
                    QStringLiteral("This item was already sent to the kitchen.\n\nThe store "
                                   "configuration does not allow changing an order after "
                                   "kitchen printing.")};
    } else if (block == QLatin1String("time_limit")) {
        // The result of withinEditWindow is returned as it is, including none.
        r.refusal = withinEditWindow(s, openedAt, now);
    } else {
        r.needsApproval = s.changeNeedsPassword();
    }
    return r;
}

// toHex gives lowercase, so a hash stored in capitals never matches; the typed text is hashed
// untrimmed.
bool checkApprovalPassword(const QString& typed, const QString& storedHash) {
    const QByteArray hex =
        QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hex) == storedHash;
}

Refusal approvalPasswordNotSet() {
    return {
        QStringLiteral("Approval password not set"),
        QStringLiteral("This store requires an approval password for this action, but none "
                       "has been set yet.\n\nSet it on the management web, CONFIGURATION page.")};
}

// Example: " no salt " and "no ice" give "no salt, no ice"; a blank note gives the quick note
// alone.
QString addQuickNote(const QString& note, const QString& quick) {
    const QString t = note.trimmed();
    return t.isEmpty() ? quick : t + QStringLiteral(", ") + quick;
}

QString qtyKeypadPress(const QString& text, const QString& key) {
    return keypadPress(text, key, 4);
}

// Examples: "1" or "0" with − stays as it is, "abc" or "-3" with + gives "1", and "9999" with +
// stays "9999".
QString stepQty(const QString& text, int step) {
    bool ok = false;
    qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        n = 0;
    if (step < 0)
        return QString::number(n > 1 ? n - 1 : n);
    return QString::number(std::min<qint64>(n + 1, 9999)); // the field holds 4 digits
}

// Starts from the cart line, so a field the staff may not change keeps its value. Quantity text
// that is not a whole number keeps the old quantity without a refusal; when price and discount
// both fail, refused holds the discount's message.
LineEdit saveLineEdit(const CartLine& line, const QString& qtyText, const QString& priceText,
                      const QString& discountText, const QString& note, bool mayEditPrice,
                      bool mayDiscount) {
    bool ok = false;
    LineEdit e{line.qty, line.price, line.reduction, note, {}};
    const qint64 q = qtyText.trimmed().toLongLong(&ok);
    if (ok)
        e.qty = q;
    if (mayEditPrice) {
        if (const auto p = readTypedNumber(priceText))
            e.price = *p;
        else
            e.refused = refusedNumber(priceText);
    }
    if (mayDiscount) {
        if (const auto d = readTypedNumber(discountText, false, 0.0))
            e.reduction = *d;
        else
            e.refused = refusedNumber(discountText);
    }
    return e;
}

} // namespace kivora
