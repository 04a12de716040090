/*
 * Shows one short notice at a time at the bottom of the window. show sets the text, places the
 * bar, raises it and restarts its hide timer. While the bar shows, an event filter on the window
 * places it again after each resize.
 */
#include "notice_bar.h"

#include "shell/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace kivora {

NoticeBar::NoticeBar(QWidget* window, const Theme& theme) : QFrame(window), m_theme(theme) {
    setObjectName(QStringLiteral("snack"));
    // Taps go through to the controls beneath the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText); // notices quote the server and guests' orders
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

void NoticeBar::restyle() {
    // The inverse of the page, so it stands out in both palettes.
    const QColor fill =
        m_theme.palette().light ? QColor(0x1E, 0x29, 0x3B) : QColor(0xF1, 0xF5, 0xF9);
    const QString style = QStringLiteral("QFrame#snack { background: %1; border-radius: 10px; }"
                                         "QFrame#snack QLabel { color: %2; font-size: 17px; }")
                              .arg(fill.name(), Theme::textOn(fill).name());
    // Setting the same sheet again would restyle the bar for nothing.
    if (styleSheet() != style)
        setStyleSheet(style);
}

void NoticeBar::show(const QString& text) {
    restyle();
    m_text->setText(text);
    // Placed after the text is set, since the height follows the wrapped text.
    place();
    QFrame::show();
    raise();
    // Restarting means a new notice gets the full time, even when it replaces one still showing.
    m_hide.start(kShowMs);
    Q_EMIT shown(text);
}

QString NoticeBar::text() const {
    return isVisible() ? m_text->text() : QString();
}

void NoticeBar::keepOnTop() {
    if (isVisible())
        raise();
}

void NoticeBar::place() {
    const QWidget* w = parentWidget();
    // A 1280-wide window gives a 720-wide bar at x 280; a 600-wide one gives 552 at x 24. The
    // label is 40 narrower to allow for the layout's side margins.
    const int width = std::min(720, w->width() - 48);
    m_text->setFixedWidth(width - 40);
    adjustSize();
    // The bar's bottom edge sits 80 above the window's bottom edge.
    move((w->width() - width) / 2, w->height() - height() - 80);
    resize(width, height());
}

bool NoticeBar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize && isVisible())
        place();
    // Never takes the event, so the window still resizes as usual.
    return false;
}

} // namespace kivora
