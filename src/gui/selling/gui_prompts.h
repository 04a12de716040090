#pragma once

#include "selling_forms.h"
#include "shell/window_prompts.h"

namespace kivora {

// The selling screen's prompts: the window's questions plus the selling dialogs (opening a
// table, the table pickers, the line editor, payment, a web order's table conflict and the end
// of the day).
class GuiPrompts final : public WindowPrompts {
public:
    using WindowPrompts::WindowPrompts;
    // The customer picker and quick-add form the open-table dialog offers (none: the buttons
    // are off).
    void setCustomerSources(CustomerSources sources) { m_customers = std::move(sources); }

    QCoro::Task<std::optional<OpenTableAnswer>> openTable(OpenTableAsk ask) override;
    QCoro::Task<std::optional<qint64>> pickTable(QString title) override;
    QCoro::Task<std::optional<qint64>> pickFreeTable(QSet<qint64> busy) override;
    QCoro::Task<std::optional<LineEditorAnswer>> editLine(LineEditorAsk ask) override;
    QCoro::Task<std::optional<PaymentAnswer>> showPaymentPad(QString currency, double total,
                                                             QStringList methods = {},
                                                             QString part = {}) override;
    QCoro::Task<std::optional<SplitPlan>> splitBill(SplitAsk ask) override;
    QCoro::Task<std::optional<QString>> resolveTableConflict(qint64 table, QString amount) override;
    QCoro::Task<std::optional<ShiftFigures>> endSession(EndSessionAsk ask) override;

private:
    CustomerSources m_customers;
};

} // namespace kivora
