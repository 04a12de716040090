/*
 * Builds the full-screen page shell. frameButton makes the styled header buttons, and PageFrame
 * lays a title row (title, the caller's actions, Close) over a stretching body. FullScreenPage
 * holds any page over the whole window, and showPage creates that holder, shows it and waits on
 * its answer. FullScreenPage::leave hides and deletes the nearest holder and gives its answer
 * once, which ends that wait; Close, Escape or Back call it, and so can code inside the page.
 */
#include "page_frame.h"

#include "shell/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
QString hex(const QColor& c) {
    return c.name(QColor::HexArgb);
}
} // namespace

QPushButton* frameButton(const QString& text, std::function<void()> action, const Theme& theme,
                         std::optional<QColor> fillColour, std::optional<QColor> textColour,
                         QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("frameButton"));
    b->setCursor(Qt::PointingHandCursor);
    // White text, except on the plain fill when the palette makes it light (the light
    // palette's line colour), where white would not read.
    const QColor fill = fillColour.value_or(theme.palette().line);
    const QColor ink = textColour.value_or(fillColour ? QColor(Qt::white) : Theme::textOn(fill));
    b->setStyleSheet(QStringLiteral("QPushButton#frameButton { background: %1; color: %2; border: "
                                    "none; border-radius: 8px; padding: 10px 20px; font-size: "
                                    "14pt; font-weight: 600; }")
                         .arg(hex(fill), hex(ink)));
    // An empty action leaves the button unconnected; otherwise the button itself is the
    // connection's context, so the call cannot outlive it.
    if (action)
        QObject::connect(b, &QPushButton::clicked, b, std::move(action));
    return b;
}

PageFrame::PageFrame(const QString& title, QList<QWidget*> actions, QWidget* body,
                     const Theme& theme, QWidget* parent)
    : QWidget(parent) {
    const Palette& colours = theme.palette();
    setObjectName(QStringLiteral("pageFrame"));
    // A plain QWidget subclass paints its style-sheet background only with this attribute; the
    // selectors match by object name, so the colours do not spread to children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#pageFrame { background: %1; } QFrame#pageFrameHead { "
                                 "background: %2; }")
                      .arg(hex(colours.bg), hex(colours.panel)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QFrame(this);
    head->setObjectName(QStringLiteral("pageFrameHead"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(0);
    auto* t = new QLabel(title, head);
    QFont f = t->font();
    f.setPointSize(17);
    f.setWeight(QFont::Medium);
    t->setFont(f);
    row->addWidget(t, 1);
    for (QWidget* a : actions) {
        a->setParent(head);
        row->addWidget(a);
        row->addSpacing(8);
    }
    m_close = frameButton(
        QStringLiteral("Close"), [this] { FullScreenPage::leave(this); }, theme, std::nullopt,
        std::nullopt, head);
    row->addWidget(m_close);
    layout->addWidget(head);
    if (body) {
        body->setParent(this);
        layout->addWidget(body, 1);
    }
}

void PageFrame::keyPressEvent(QKeyEvent* e) {
    // Both keys leave with no value, as Close does; any other key goes to QWidget, so it can reach
    // the parent.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back)
        FullScreenPage::leave(this);
    else
        QWidget::keyPressEvent(e);
}

FullScreenPage::FullScreenPage(QWidget* window, QWidget* page) : QWidget(window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setParent(this);
    layout->addWidget(page);
    setGeometry(window->rect());
    window->installEventFilter(this);
}

void FullScreenPage::leave(QWidget* w, std::optional<QVariant> value) {
    // Walks up from `w`, so a call from any widget inside the page finds the innermost holder; a
    // widget outside every holder does nothing.
    for (; w; w = w->parentWidget())
        if (auto* holder = qobject_cast<FullScreenPage*>(w)) {
            // A second leave, for example Close tapped twice, keeps the first value.
            if (holder->m_answer.given())
                return;
            holder->hide();
            // Deletion waits for the event loop, so the Close handler that called this is not
            // destroyed while it runs.
            holder->deleteLater();
            holder->m_answer.give(std::move(value));
            return;
        }
}

bool FullScreenPage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only watched, never swallowed, so the window still handles it.
    return false;
}

QCoro::Task<std::optional<QVariant>> showPage(QWidget* page, QWidget* context) {
    auto* holder = new FullScreenPage(context->window(), page);
    holder->show();
    holder->raise();
    page->setFocus();
    // The answer is copied before the wait, so the coroutine does not reach through holder, which
    // leave deletes.
    const auto answer = holder->answer();
    co_return co_await answer;
}

} // namespace kivora
