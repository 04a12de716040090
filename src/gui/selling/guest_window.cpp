/*
 * Lays out and paints the customer-facing display, and keeps its window on a screen other than the
 * cashier's. layoutOf is a pure function from a GuestView, a palette, a font and the window rect
 * to positioned texts, plus a header band and a rule. paintEvent and drawnTexts both call it, so
 * the texts drawnTexts returns are the ones painted. GuestScreen listens to screen and focus
 * changes and to the GuestDisplay's signals. screensChanged tells the display whether a guest
 * screen exists, then follow creates, moves or destroys the window to match showing(). focusMoved
 * remembers the last focused window and hands focus back to it whenever the guest window takes it.
 */
#include "guest_window.h"

#include "selling/guest_display.h"
#include "shell/theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace kivora {

namespace {

// The pixel size is truncated and held at 8 or more, so a tiny window never asks for a zero or
// negative size. For example, 0.7 × 67.5 = 47.25 gives 47.
QFont sized(const QFont& base, double px, bool bold = false) {
    QFont f(base);
    f.setPixelSize(std::max(8, int(px)));
    f.setBold(bold);
    return f;
}

// Shortens text that does not fit the width and ends it with an ellipsis.
QString elided(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

// Where everything goes for one view on one window size.
struct Layout {
    // In the order they were added, which is also the order paintEvent draws them in.
    QList<GuestWindow::Text> texts;
    QRect band;    // the header band of an order
    // Stays -1 outside order mode, and paintEvent then draws no rule.
    int rule = -1; // the line above the figures of an order
};

// Every rectangle is sized in units of u, so the whole view scales with the window.
Layout layoutOf(const GuestView& v, const Palette& p, const QFont& base, const QRect& r) {
    Layout out;
    // One unit is a sixteenth of the height (67 px on a 1080-line screen): the smallest text
    // is two thirds of that, which a guest reads from two metres on a 15-inch screen.
    const double u = std::min(r.height() / 16.0, r.width() / 22.0);
    // u is capped by the width as well as the height. 1920×1080 gives min(67.5, 87.3) = 67.5. A
    // portrait 800×1280 gives min(80, 36.4) = 36.4. The margin is one unit.
    const int margin = int(u);
    const int width = r.width() - 2 * margin;
    const auto add = [&](QRect rect, const QString& text, const QFont& font, const QColor& colour,
                         int align) {
        // Word-wrapped text is kept whole so Qt can wrap it. Any other text is elided to its rect,
        // with the width at least 1 so a collapsed rect never passes zero.
        const QString shown =
            align & Qt::TextWordWrap ? text : elided(text, font, std::max(1, rect.width()));
        out.texts.append({rect, shown, font, colour, align});
    };

    switch (v.mode) {
    case GuestView::Mode::idle: {
        // The name is drawn large and wrapped. The smaller "Welcome" under it is only added when
        // there is a name, since otherwise the big line already says it.
        const QString name = v.storeName.isEmpty() ? QStringLiteral("Welcome") : v.storeName;
        add(QRect(margin, int(r.height() * 0.22), width, int(5 * u)), name,
            sized(base, 2 * u, true), p.text, Qt::AlignCenter | Qt::TextWordWrap);
        if (!v.storeName.isEmpty())
            add(QRect(margin, int(r.height() * 0.22 + 5.5 * u), width, int(1.6 * u)),
                QStringLiteral("Welcome"), sized(base, u), p.text60, Qt::AlignCenter);
        break;
    }
    case GuestView::Mode::thanks: {
        add(QRect(margin, int(r.height() * 0.15), width, int(3 * u)), QStringLiteral("Thank you"),
            sized(base, 2.2 * u, true), p.text, Qt::AlignCenter);
        // A centred box at most 16 units wide. Each row puts its label in the left half and its
        // amount right-aligned in the right half.
        const int boxWidth = std::min(width, int(16 * u));
        const int left = (r.width() - boxWidth) / 2;
        int y = int(r.height() * 0.15 + 4 * u);
        const QFont label = sized(base, 1.1 * u);
        const QFont value = sized(base, 1.1 * u, true);
        // Two rows, paid and then change, with the change amount in the accent colour.
        for (const auto& [name, amount, colour] :
             {std::tuple{QStringLiteral("Paid"), v.tendered, p.text},
              std::tuple{QStringLiteral("Change"), v.change, p.accent}}) {
            add(QRect(left, y, boxWidth / 2, int(1.8 * u)), name, label, p.text70,
                Qt::AlignLeft | Qt::AlignVCenter);
            add(QRect(left + boxWidth / 2, y, boxWidth / 2, int(1.8 * u)), amount, value, colour,
                Qt::AlignRight | Qt::AlignVCenter);
            y += int(1.8 * u);
        }
        break;
    }
    case GuestView::Mode::order: {
        // The band spans the full width, 1.6 units tall. In the other modes it stays an empty
        // rect, which paintEvent skips.
        out.band = QRect(0, 0, r.width(), int(1.6 * u));
        const QFont head = sized(base, 0.7 * u);
        add(QRect(margin, 0, width * 2 / 3, out.band.height()), v.storeName, head, p.text70,
            Qt::AlignLeft | Qt::AlignVCenter);
        add(QRect(margin + width * 2 / 3, 0, width / 3, out.band.height()),
            QStringLiteral("Table %1").arg(v.table), sized(base, 0.7 * u, true), p.text,
            Qt::AlignRight | Qt::AlignVCenter);

        // The figures and the total from the bottom up.
        int bottom = r.height() - int(0.5 * u);
        const int rielHeight = int(1.3 * u);
        const int totalHeight = int(2.1 * u);
        const int figureHeight = int(1.0 * u);
        // With u = 67.5 on a 1080-line screen: bottom = 1080 − 33 = 1047, riel 87, total 141, so
        // totalTop = 1047 − 87 − 141 = 819.
        const int totalTop = bottom - rielHeight - totalHeight;
        add(QRect(margin, totalTop, width / 3, totalHeight), QStringLiteral("Total"),
            sized(base, 1.1 * u, true), p.text, Qt::AlignLeft | Qt::AlignVCenter);
        add(QRect(margin + width / 3, totalTop, width * 2 / 3, totalHeight), v.total,
            sized(base, 1.7 * u, true), p.accent, Qt::AlignRight | Qt::AlignVCenter);
        add(QRect(margin, totalTop + totalHeight, width, rielHeight), v.totalRiel,
            sized(base, 0.95 * u), p.text70, Qt::AlignRight | Qt::AlignVCenter);
        // Figures stack upward from the total, one unit each. With two figures of 67 px, y = 819 −
        // 134 = 685, and the rule sits at 685 − 20 = 665.
        int y = totalTop - figureHeight * int(v.figures.size());
        const int figuresTop = y;
        for (const GuestFigure& f : v.figures) {
            add(QRect(margin, y, width * 2 / 3, figureHeight), f.label, sized(base, 0.7 * u),
                p.text70, Qt::AlignLeft | Qt::AlignVCenter);
            add(QRect(margin + width * 2 / 3, y, width / 3, figureHeight), f.value,
                sized(base, 0.7 * u), p.text70, Qt::AlignRight | Qt::AlignVCenter);
            y += figureHeight;
        }
        out.rule = figuresTop - int(0.3 * u);

        // The lines in between; when they do not all fit, the newest ones (the guest checks
        // what was just rung up) under a count of the ones above.
        const int rowHeight = int(1.3 * u);
        const int top = out.band.bottom() + int(0.4 * u);
        // Same screen: the band bottom is 107, so top = 107 + 27 = 134. fits = (665 − 20 − 134) /
        // 87 = 5. It is never less than 1, so at least one row shows.
        const int fits = std::max(1, (out.rule - int(0.3 * u) - top) / rowHeight);
        qsizetype first = 0;
        y = top;
        const QFont row = sized(base, 0.85 * u);
        if (v.lines.size() > fits) {
            first = v.lines.size() - (fits - 1);
            add(QRect(margin, y, width, rowHeight), QStringLiteral("… %1 more above").arg(first),
                sized(base, 0.7 * u), p.text60, Qt::AlignLeft | Qt::AlignVCenter);
            y += rowHeight;
        }
        // The quantity is right-aligned in 2.2 units and the amount sits in 5.5 units at the right
        // margin. The name takes what remains minus one unit, leaving half a unit of gap on each
        // side.
        const int qtyWidth = int(2.2 * u);
        const int amountWidth = int(5.5 * u);
        for (qsizetype i = first; i < v.lines.size(); ++i) {
            const GuestLine& l = v.lines[i];
            add(QRect(margin, y, qtyWidth, rowHeight), l.qty + QStringLiteral(" ×"), row, p.text60,
                Qt::AlignRight | Qt::AlignVCenter);
            add(QRect(margin + qtyWidth + int(0.5 * u), y, width - qtyWidth - amountWidth - int(u),
                      rowHeight),
                l.name, row, p.text, Qt::AlignLeft | Qt::AlignVCenter);
            add(QRect(margin + width - amountWidth, y, amountWidth, rowHeight), l.amount, row,
                p.text, Qt::AlignRight | Qt::AlignVCenter);
            y += rowHeight;
        }
        break;
    }
    }
    return out;
}

} // namespace

// A top-level window with no parent. The references to the display and the theme must outlive it.
// GuestScreen resets the window when the display is destroyed.
GuestWindow::GuestWindow(const GuestDisplay& display, const Theme& theme)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_display(display), m_theme(theme) {
    setObjectName(QStringLiteral("guestWindow"));
    setWindowTitle(QStringLiteral("Customer display"));
    // The guest's screen is a picture: showing it or a tap on it never takes the keyboard
    // from the cashier.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // paintEvent fills the whole rect with the background first, so Qt need not clear it
    // beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

// Computed from the current view, font and size, so the result changes as the window is resized.
QList<GuestWindow::Text> GuestWindow::layoutTexts() const {
    return layoutOf(m_display.view(), m_theme.palette(), font(), rect()).texts;
}

QStringList GuestWindow::drawnTexts() const {
    QStringList out;
    for (const Text& t : layoutTexts())
        out << t.text;
    return out;
}

// The layout is rebuilt on every paint and nothing is cached, so a change of view or theme only
// needs update().
void GuestWindow::paintEvent(QPaintEvent*) {
    const Palette& p = m_theme.palette();
    const Layout l = layoutOf(m_display.view(), p, font(), rect());
    QPainter painter(this);
    painter.fillRect(rect(), p.bg);
    if (!l.band.isEmpty())
        painter.fillRect(l.band, p.panel);
    if (l.rule >= 0) {
        painter.setPen(QPen(p.line, 2));
        // The rule starts at the first text's left edge. In order mode that is the store name,
        // placed at the margin.
        const int margin = l.texts.isEmpty() ? 0 : l.texts.first().rect.left();
        painter.drawLine(margin, l.rule, width() - margin, l.rule);
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Text& t : l.texts) {
        painter.setFont(t.font);
        painter.setPen(t.colour);
        painter.drawText(t.rect, t.align, t.text);
    }
}

void GuestWindow::keyPressEvent(QKeyEvent* event) {
    // Never reached while the window takes no focus; a key that gets here anyway is not the
    // guest's to act on.
    event->ignore();
}

// Parented to the cashier widget, so it is deleted together with it. The window itself is owned
// through m_window, not through Qt parenting.
GuestScreen::GuestScreen(GuestDisplay& display, const Theme& theme, QWidget* cashier)
    : QObject(cashier), m_display(&display), m_theme(theme), m_cashier(cashier) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    connect(app, &QGuiApplication::screenAdded, this, [this] { screensChanged(); });
    connect(app, &QGuiApplication::screenRemoved, this,
            [this](QScreen* leaving) { screensChanged(leaving); });
    connect(app, &QGuiApplication::focusWindowChanged, this, &GuestScreen::focusMoved);
    connect(&display, &GuestDisplay::showingChanged, this, [this] { follow(); });
    // The selling core goes before the screen that owns this: its window goes with it.
    connect(&display, &QObject::destroyed, this, [this] {
        // The window is reset before the display pointer is cleared, because the window holds a
        // reference to the display.
        m_window.reset();
        m_display = nullptr;
    });
    // Starts from whatever window has focus now, so a grab before any focus change still has
    // somewhere to return to.
    m_lastFocus = QGuiApplication::focusWindow();
    connect(&display, &GuestDisplay::viewChanged, this, [this] {
        if (m_window)
            m_window->update();
    });
    connect(&theme, &Theme::changed, this, [this] {
        if (m_window)
            m_window->update();
    });
    // The first pass tells the display about a second screen and opens the window if the display
    // is already showing.
    screensChanged();
}

GuestScreen::~GuestScreen() = default;

// The cashier's screen is the one holding the cashier widget's window. It falls back to the
// primary screen when there is none, or when that screen is the one leaving. The result is the
// first other screen in Qt's list, never the leaving one. With a single screen it is null.
QScreen* GuestScreen::guestScreen(const QScreen* leaving) const {
    const QScreen* cashiers = m_cashier ? m_cashier->window()->screen() : nullptr;
    if (!cashiers || cashiers == leaving)
        cashiers = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens())
        if (s != cashiers && s != leaving)
            return s;
    return nullptr;
}

void GuestScreen::screensChanged(const QScreen* leaving) {
    if (!m_display)
        return;
    // Told first: the display's own signal may then open or close the window.
    m_display->setScreenAttached(guestScreen(leaving) != nullptr);
    follow(leaving);
}

// Resetting the unique_ptr deletes the window. Not showing, no display or no guest screen all
// close it.
void GuestScreen::follow(const QScreen* leaving) {
    QScreen* screen = guestScreen(leaving);
    if (!m_display || !m_display->showing() || !screen) {
        m_window.reset();
        return;
    }
    if (!m_window)
        m_window = std::make_unique<GuestWindow>(*m_display, m_theme);
    // The window is only moved and shown again when its screen changed or it is hidden, so
    // repeated signals leave an open window alone.
    if (m_window->screen() != screen || !m_window->isVisible()) {
        m_window->setScreen(screen);
        // It covers the whole target screen before the full-screen state is set.
        m_window->setGeometry(screen->geometry());
        // Not showFullScreen(): that also activates the window.
        m_window->setWindowState(Qt::WindowFullScreen);
        m_window->show();
    }
}

// A null window, such as when the application loses focus, is ignored, so m_lastFocus keeps the
// cashier's window.
void GuestScreen::focusMoved(QWindow* window) {
    if (!window)
        return;
    if (m_window && window == m_window->windowHandle()) {
        // Systems that activate every window they show (or on a tap, ignoring the window's
        // wish) get the focus handed straight back to where the cashier was.
        QWindow* back = m_lastFocus;
        // If nothing was remembered, the cashier widget's own top-level window gets the focus.
        if (!back && m_cashier)
            back = m_cashier->window()->windowHandle();
        if (back)
            back->requestActivate();
        return;
    }
    // Any other window becomes the one to hand focus back to.
    m_lastFocus = window;
}

} // namespace kivora
