#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace kivora {

// The store's selling rules as the chain manager set them: a flat map of text values with
// typed getters, each with its default. The empty map is valid: every getter gives its default.
class StoreSettings {
public:
    StoreSettings() = default;
    explicit StoreSettings(QHash<QString, QString> values) : m_values(std::move(values)) {}
    // Absent, blank, malformed or non-object text gives the empty settings.
    static StoreSettings fromJson(const QString& text);

    bool flag(const QString& key, bool fallback = true) const;
    QString text(const QString& key, const QString& fallback = QString()) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    double number(const QString& key) const;
    bool isEmpty() const { return m_values.isEmpty(); }
    const QHash<QString, QString>& values() const { return m_values; }

    bool vatOn() const { return flag(QStringLiteral("vat_on"), false); }
    double vatValue() const { return number(QStringLiteral("vat_value")); }
    QString currency() const { return text(QStringLiteral("currency"), QStringLiteral("USD")); }
    // "K58" for a paper width starting with 58, else "K80".
    QString paper() const;
    bool mayViewOrders() const { return flag(QStringLiteral("seller_view_order")); }
    bool mayEditOthersOrders() const { return flag(QStringLiteral("seller_edit_other_order")); }
    bool mayConfirmOrders() const { return flag(QStringLiteral("seller_confirm_order")); }
    bool mayPrintProvisional() const { return flag(QStringLiteral("seller_provisional")); }
    bool mayEditProducts() const { return flag(QStringLiteral("seller_edit_product")); }
    bool mayDiscount() const { return flag(QStringLiteral("seller_discount")); }
    bool mayEditPrice() const { return flag(QStringLiteral("seller_edit_price")); }
    bool mayEditNote() const { return flag(QStringLiteral("seller_edit_note")); }
    bool mayViewReports() const { return flag(QStringLiteral("seller_view_report")); }
    bool mayTakeReturns() const { return flag(QStringLiteral("allow_return")); }
    bool mayChangePaidOrders() const { return flag(QStringLiteral("void_allow")); }
    bool mayChangeOpenOrders() const { return flag(QStringLiteral("change_allow")); }
    bool mayChangeAfterKitchen() const {
        return flag(QStringLiteral("change_after_kitchen"), false);
    }
    qint64 changeMinutes() const { return integer(QStringLiteral("change_minutes")); }
    bool changeNeedsPassword() const {
        return flag(QStringLiteral("change_require_password"), false);
    }
    QString changePasswordHash() const { return text(QStringLiteral("change_password_sha")); }
    bool requiresShiftStart() const { return flag(QStringLiteral("start_shift"), false); }
    bool confirmBeforePrint() const { return flag(QStringLiteral("confirm_print"), false); }
    bool autoPrintInvoice() const { return flag(QStringLiteral("print_sell_invoice"), false); }
    bool splitKitchenPrint() const { return flag(QStringLiteral("split_kitchen_print")); }
    qint64 invoiceCopies() const { return integer(QStringLiteral("invoice_copies"), 1); }
    qint64 kitchenCopies() const { return integer(QStringLiteral("kitchen_copies"), 1); }
    bool acceptsBankTransfer() const { return flag(QStringLiteral("pay_bank")); }
    bool acceptsPrepaid() const { return flag(QStringLiteral("pay_prepaid"), false); }

    // What blocks reducing or removing a line: "permission" (no permission), "kitchen" (already
    // in the kitchen), "time_limit" (past the time limit), or nothing.
    std::optional<QString> reductionBlocker(bool kitchenSent, bool isManager,
                                            qint64 minutesOpen) const;

    bool operator==(const StoreSettings&) const = default;

private:
    QHash<QString, QString> m_values;
};

} // namespace kivora
