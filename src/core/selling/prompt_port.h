#pragma once

#include "bill_split.h"
#include "order_model.h"
#include "payment_pad.h"
#include "printing/documents.h"
#include "shell/notice.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace kivora {

// A dialog with one number field, "Cancel" and "OK". Answers the typed text.
struct NumberAsk {
    QString title;
    QString label;
    QString text; // prefilled
    QString hint;
    QString prefix;
    QString suffix;
    QString message;         // a line of text above the field, when any
    bool allowMinus = false; // a negative amount is meaningful (a surcharge can be a reduction)
    bool operator==(const NumberAsk&) const = default;
};

// A dialog with one text field of up to `maxLines` lines, "Cancel" and "OK".
struct TextAsk {
    QString title;
    QString text;
    QString hint;
    int maxLines = 1;
    bool operator==(const TextAsk&) const = default;
};

enum class OpenTableTab { arrange = 0, book = 1 };

// The open-table dialog. The keypad and +/- rules are guestKeypadPress and stepGuests.
struct OpenTableAsk {
    qint64 table = 0;
    QString guests;
    QString customer;
    QDateTime reserveAt;
    OpenTableTab tab = OpenTableTab::arrange;
    QDate firstDate; // the date picker's range
    QDate lastDate;
};
struct OpenTableAnswer {
    OpenTableTab tab = OpenTableTab::arrange;
    QString guests;
    QString customer;
    QDateTime reserveAt;
};

// The line editor: prefilled texts and what the staff member may change.
struct LineEditorAsk {
    CartLine line;
    QString qty;
    QString note;
    QString discount;
    QString price;
    bool mayEditPrice = false;
    bool mayDiscount = false;
};
struct LineEditorAnswer {
    enum class Kind { save, remove } kind = Kind::save;
    QString qty;
    QString note;
    QString discount;
    QString price;
};

// The end-of-day dialog: the figures of the shift; "In Z-report" calls `printZ` with the
// figures as typed (the dialog stays open). Answers the typed figures on "Close session & lock".
struct EndSessionAsk {
    ShiftFigures figures;
    QDateTime shiftStart;
    QDateTime now;
    std::function<void(ShiftFigures)> printZ;
};

// Everything the selling rules ask of the person at the till. The screen answers with
// widgets; tests answer from a script. Every question completes with nothing when the person
// dismisses it; a question whose screen goes away is never answered (the asking code then
// never resumes against a screen that no longer exists).
// The split dialog's question: the current table's lines, and the figures each bill of a plan
// would have (the order's discount, surcharge and VAT shared out), to show as staff split.
struct SplitAsk {
    qint64 table = 0;
    QList<CartLine> lines;
    std::function<QList<BillFigures>(const SplitPlan&)> figuresOf;
};

class PromptPort {
public:
    virtual ~PromptPort() = default;

    // The message bar: hides the one showing and shows `text` for 2 seconds.
    virtual void snack(const QString& text) = 0;
    // "Cancel" / "OK": true for OK, false for Cancel.
    virtual QCoro::Task<std::optional<bool>> dialog(QString title, QString content) = 0;
    // An information dialog with one button "Close"; completes when it closes.
    virtual QCoro::Task<> info(QString title, QString text) = 0;
    virtual QCoro::Task<std::optional<QString>> askNumber(NumberAsk ask) = 0;
    virtual QCoro::Task<std::optional<QString>> askText(TextAsk ask) = 0;
    // "Manager approval": the typed approval password, untrimmed.
    virtual QCoro::Task<std::optional<QString>> askApproval() = 0;
    virtual QCoro::Task<std::optional<OpenTableAnswer>> openTable(OpenTableAsk ask) = 0;
    // 54 table buttons, all enabled, no cancel button.
    virtual QCoro::Task<std::optional<qint64>> pickTable(QString title) = 0;
    // "Pick a free table": the busy tables disabled, and "Cancel".
    virtual QCoro::Task<std::optional<qint64>> pickFreeTable(QSet<qint64> busy) = 0;
    virtual QCoro::Task<std::optional<LineEditorAnswer>> editLine(LineEditorAsk ask) = 0;
    // The payment dialog for `total` in the store currency, opened in `currency`, offering
    // cash and the non-cash `methods`; `part` names a split table's bill ("Bill 2 of 3").
    virtual QCoro::Task<std::optional<PaymentAnswer>>
    showPaymentPad(QString currency, double total, QStringList methods = {}, QString part = {}) = 0;
    // The split dialog: how the table's lines go into bills.
    virtual QCoro::Task<std::optional<SplitPlan>> splitBill(SplitAsk ask) = 0;
    // "Table n already has an order": "merge", "other", or nothing (Hold).
    virtual QCoro::Task<std::optional<QString>> resolveTableConflict(qint64 table,
                                                                     QString amount) = 0;
    virtual QCoro::Task<std::optional<ShiftFigures>> endSession(EndSessionAsk ask) = 0;
    // A report dialog: a title and rows of label and value, with a "Close" button.
    virtual QCoro::Task<> report(QString title, QList<QPair<QString, QString>> rows) = 0;
    // A modal, not dismissible progress dialog with `text`; nothing closes it.
    virtual void busy(std::optional<QString> text) = 0;
    // The notices from head office; answers the ids read.
    virtual QCoro::Task<QList<qint64>> showNotices(QList<Notice> notices) = 0;
};

} // namespace kivora
