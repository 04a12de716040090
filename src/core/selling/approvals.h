#pragma once

#include "order_model.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kivora {

class CaiDatQuan;

// A refusal to show: the information dialog's title and text.
struct TuChoi {
    QString title;
    QString text;
    bool operator==(const TuChoi&) const = default;
};

// _choPhep: the store setting passed in is on, or the staff member is a manager.
std::optional<TuChoi> choPhep(bool settingOn, bool laQuanLy, const QString& actionWords);
// _trongHanSua: within the store's change window after the table was opened.
std::optional<TuChoi> trongHanSua(const CaiDatQuan& s, const std::optional<QDateTime>& openedAt,
                                  const QDateTime& now);

// _duocBotDon without the approval step: what refuses a reduction, if anything; `needsApproval`
// tells whether the manager approval password must still be asked.
struct BotDon {
    std::optional<TuChoi> refusal;
    bool needsApproval = false;
};
BotDon duocBotDon(const CaiDatQuan& s, bool kitchenSent, bool laQuanLy,
                  const std::optional<QDateTime>& openedAt, const QDateTime& now,
                  const QString& actionWords);

// The approval password check: SHA-256 of the typed text as UTF-8, lowercase hex, exact.
bool kiemMatKhauDuyet(const QString& typed, const QString& storedHash);
TuChoi chuaDatMatKhauDuyet();

// The line editor's quick note.
QString themGhiChuNhanh(const QString& note, const QString& quick);
// The line editor's keypad on the quantity (4 characters at most).
QString bamPhimSoLuong(const QString& text, const QString& key);
// The line editor's − and + on the quantity: − lowers a value above 1 by one, + raises it by
// one; an unparsable text counts as 0 (so + gives 1), unlike the guest count.
QString doiSoLuong(const QString& text, int step);

// The line editor's Save: the new quantity, price and discount under the permissions.
struct LineEdit {
    qint64 qty;
    double price;
    double reduction;
    QString note;
};
LineEdit luuDong(const CartLine& line, const QString& qtyText, const QString& priceText,
                 const QString& discountText, const QString& note, bool mayEditPrice,
                 bool mayDiscount);

} // namespace kivora
