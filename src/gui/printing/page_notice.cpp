#include "page_notice.h"

#include "shell/theme.h"

namespace kivora {

PageNotice::PageNotice(const Theme& theme, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("pageNotice"));
    setTextFormat(Qt::PlainText); // it quotes the server's and the printers' words
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(44);
    const QColor fill = theme.palette().light ? QColor(0x1E, 0x29, 0x3B) : QColor(0xF1, 0xF5, 0xF9);
    setStyleSheet(QStringLiteral("QLabel#pageNotice { background: %1; color: %2; font-size: 15px;"
                                 " font-weight: 600; border-radius: 8px; padding: 8px 16px; }")
                      .arg(fill.name(), Theme::textOn(fill).name()));
    hide();
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, &QWidget::hide);
}

void PageNotice::say(const QString& text, int ms) {
    setText(text);
    // Over the bottom of the page rather than in its layout: nothing moves when it shows.
    if (QWidget* page = parentWidget()) {
        const int w = std::min(page->width() - 32, 720);
        const int h = std::max(heightForWidth(w), 44);
        setGeometry((page->width() - w) / 2, page->height() - h - 16, w, h);
    }
    show();
    raise();
    m_hide.start(ms);
}

} // namespace kivora
