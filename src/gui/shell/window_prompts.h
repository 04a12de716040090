#pragma once

#include "selling/prompt_port.h"
#include "selling/selling_forms.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace kivora {

class NoticeBar;
class PosMau;

// The window's answers to the selling rules' questions: each question is a dialog over the
// window (`hopThoai`), the notice bar, or the notices dialog. When the screen that owns this
// goes away, every dialog it opened is deleted unanswered, so no question resumes against a
// screen that no longer exists.
class GuiPrompts final : public PromptPort {
public:
    GuiPrompts(QWidget* context, const PosMau& mau);
    ~GuiPrompts() override;

    NoticeBar* noticeBar() const { return m_notice; }
    // The customer picker and quick-add form the open-table dialog offers (none: the buttons
    // are off).
    void setCustomerSources(CustomerSources sources) { m_customers = std::move(sources); }

    void snack(const QString& text) override;
    QCoro::Task<std::optional<bool>> dialog(QString title, QString content) override;
    QCoro::Task<> info(QString title, QString text) override;
    QCoro::Task<std::optional<QString>> askNumber(NumberAsk ask) override;
    QCoro::Task<std::optional<QString>> askText(TextAsk ask) override;
    QCoro::Task<std::optional<QString>> askApproval() override;
    QCoro::Task<std::optional<OpenTableAnswer>> openTable(OpenTableAsk ask) override;
    QCoro::Task<std::optional<qint64>> pickTable(QString title) override;
    QCoro::Task<std::optional<qint64>> pickFreeTable(QSet<qint64> busy) override;
    QCoro::Task<std::optional<LineEditorAnswer>> editLine(LineEditorAsk ask) override;
    QCoro::Task<std::optional<KetQuaTra>> hienHopThanhToan(QString currency, double total) override;
    QCoro::Task<std::optional<QString>> resolveTableConflict(qint64 table, QString amount) override;
    QCoro::Task<std::optional<ShiftFigures>> endSession(EndSessionAsk ask) override;
    QCoro::Task<> report(QString title, QList<QPair<QString, QString>> rows) override;
    void busy(std::optional<QString> text) override;
    QCoro::Task<QList<qint64>> showNotices(QList<ThongBao> notices) override;

    // Opens `dialog` over the window and waits for it; the layer is remembered so it goes
    // with this object. Also used by the screen's own menus and forms.
    QCoro::Task<std::optional<QVariant>> ask(QWidget* dialog, bool dismissible);
    // Remembers whatever `open` put over the window (menus, pages).
    template <typename F> auto tracked(F open) {
        const QObjectList before = m_context->window()->children();
        auto task = open();
        remember(before);
        return task;
    }

private:
    void remember(const QObjectList& before);

    QPointer<QWidget> m_context;
    const PosMau& m_mau;
    NoticeBar* m_notice;
    QList<QPointer<QWidget>> m_layers;
    QPointer<QWidget> m_busy;
    CustomerSources m_customers;
};

} // namespace kivora
