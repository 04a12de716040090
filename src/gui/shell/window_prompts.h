#pragma once

#include "selling/prompt_port.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kivora {

class NoticeBar;
class Theme;

// A card with a title, its body rows and a button row at the bottom: the shape of every
// question the window asks.
struct PromptCard {
    QFrame* box;
    QVBoxLayout* body;
    QHBoxLayout* buttons;
};
PromptCard promptCard(const Theme& theme, const QString& name, const QString& title, int width);
// A wrapped paragraph of a prompt card.
QLabel* promptText(const QString& text, QWidget* parent);

// The window's answers to the questions every screen asks: each question is a dialog over the
// window (`showDialog`), the notice bar, or the notices dialog. When the screen that owns this
// goes away, every dialog it opened is deleted unanswered, so no question resumes against a
// screen that no longer exists. The selling screen's own questions (tables, lines, payment,
// end of day) are answered on top of this by GuiPrompts.
class WindowPrompts : public PromptPort {
public:
    WindowPrompts(QWidget* context, const Theme& theme);
    ~WindowPrompts() override;
    NoticeBar* noticeBar() const { return m_notice; }

    void snack(const QString& text) override;
    QCoro::Task<std::optional<bool>> dialog(QString title, QString content) override;
    QCoro::Task<> info(QString title, QString text) override;
    QCoro::Task<std::optional<QString>> askNumber(NumberAsk ask) override;
    QCoro::Task<std::optional<QString>> askText(TextAsk ask) override;
    QCoro::Task<std::optional<QString>> askApproval() override;
    QCoro::Task<> report(QString title, QList<QPair<QString, QString>> rows) override;
    void busy(std::optional<QString> text) override;
    QCoro::Task<QList<qint64>> showNotices(QList<Notice> notices) override;

    // Opens `dialog` over the window and waits for it; the layer is remembered so it goes
    // with this object. Also used by the screens' own menus and forms.
    QCoro::Task<std::optional<QVariant>> ask(QWidget* dialog, bool dismissible);
    // Remembers whatever `open` put over the window (menus, pages).
    template <typename F> auto tracked(F open) {
        const QObjectList before = m_context->window()->children();
        auto task = open();
        remember(before);
        return task;
    }

protected:
    const Theme& theme() const { return m_theme; }

private:
    // How long a wait runs before its card is shown.
    static constexpr int kBusyCardDelayMs = 200;

    void remember(const QObjectList& before);
    QPointer<QWidget> m_context;
    const Theme& m_theme;
    NoticeBar* m_notice;
    QList<QPointer<QWidget>> m_layers;
    QPointer<QWidget> m_busy;
};

} // namespace kivora
