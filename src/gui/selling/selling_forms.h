#pragma once

#include "selling/prompt_port.h"

#include <QCoroTask>
#include <QSet>
#include <functional>
#include <memory>

class QFrame;

namespace kivora {

class Theme;

// The selling dialogs' panels. Each fills `out` and closes its barrier with `true` when the
// staff member confirms; closing any other way leaves `out` untouched.

// Where the open-table dialog finds a customer's name: the customer picker and the quick-add
// form; each completes with the name, or nothing.
using CustomerSource = std::function<QCoro::Task<std::optional<QString>>()>;
struct CustomerSources {
    CustomerSource find;
    CustomerSource add;
};

// "TABLE n": arrange or book, customer, guests with their keypad.
QFrame* openTableForm(const OpenTableAsk& ask, std::shared_ptr<OpenTableAnswer> out,
                      const Theme& theme, CustomerSources customers);
// 54 table buttons "1".."54"; with `busy`, those are disabled and a "Cancel" button is shown.
QFrame* tablePickerForm(const QString& title, const std::optional<QSet<qint64>>& busy,
                        std::shared_ptr<qint64> out, const Theme& theme);
// The line editor.
QFrame* lineEditorForm(const LineEditorAsk& ask, std::shared_ptr<LineEditorAnswer> out,
                       const Theme& theme);
// The payment dialog over the dialog state of the core.
QFrame* paymentForm(const QString& currency, double total, const QStringList& methods,
                    const QString& part, std::shared_ptr<PaymentAnswer> out, const Theme& theme);
// The split dialog: lines into bills, or an even split.
QFrame* splitForm(const SplitAsk& ask, std::shared_ptr<SplitPlan> out, const Theme& theme);
// The end-of-day figures with "In Z-report" and "Close session & lock".
QFrame* endSessionForm(const EndSessionAsk& ask, std::shared_ptr<ShiftFigures> out,
                       const Theme& theme);

} // namespace kivora
