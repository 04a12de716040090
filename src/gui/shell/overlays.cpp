/*
 * Shows dialogs and quick menus over the whole window and waits for their answer. showDialog wraps
 * a dialog in a DialogBarrier that covers and dims the window, keeps the dialog centred through
 * resizes, routes Enter and Esc, and gives its answer once through close. Code inside a dialog
 * ends it with DialogBarrier::finish, which walks up to the nearest barrier. quickMenu builds a
 * column of MenuRow widgets in a frame on a MenuLayer, placed by menuPlacement under its anchor,
 * and answers with the tapped row's key or with nothing. Each layer hides itself and is deleted
 * later once it has answered, and only its first answer counts.
 */
#include "overlays.h"

#include "shell/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {
constexpr int kMenuWidth = 260;

// A full-width row of the quick menu that answers with its key when tapped.
class MenuRow : public QWidget {
public:
    MenuRow(QWidget* content, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->addWidget(content);
        setAttribute(Qt::WA_Hover);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a release still inside the row counts, so a finger dragged off the row before
        // lifting taps nothing.
        if (m_onTap && rect().contains(e->position().toPoint()))
            m_onTap();
    }
    void paintEvent(QPaintEvent*) override {
        // Rows without a tap get no highlight; WA_Hover makes the row repaint as the pointer
        // enters and leaves.
        if (!m_onTap || !underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 23));
    }

private:
    std::function<void()> m_onTap;
};

// Covers the window: a tap outside the menu closes it with nothing.
class MenuLayer : public QWidget {
public:
    MenuLayer(QWidget* window) : QWidget(window) {
        setGeometry(window->rect());
        setFocusPolicy(Qt::StrongFocus);
    }
    Answer<std::optional<QString>> answer;
    QWidget* menu = nullptr;
    void close(std::optional<QString> key) {
        // A second close, such as a tap followed by Esc, gives no second answer.
        if (answer.given())
            return;
        // Hidden at once so the window beneath can be used before the deferred delete.
        hide();
        deleteLater();
        answer.give(std::move(key));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The menu's frame is a child of the layer, so its geometry is in the same coordinates as
        // the press position.
        if (!menu || !menu->geometry().contains(e->position().toPoint()))
            close(std::nullopt);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape)
            close(std::nullopt);
    }
};
} // namespace

DialogBarrier::DialogBarrier(QWidget* window, QWidget* dialog, bool dismissible)
    : QWidget(window), m_dialog(dialog), m_dismissible(dismissible) {
    setObjectName(QStringLiteral("dialogBarrier"));
    // As the barrier's child, the dialog is deleted with the barrier and drawn above the dimmed
    // fill.
    dialog->setParent(this);
    dialog->setProperty("kivoraDialog", true);
    // The filter keeps the barrier covering the window after a resize.
    window->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    place();
}

void DialogBarrier::place() {
    setGeometry(parentWidget()->rect());
    // Keeps 16 clear on every side. In an 800×600 window, a dialog hinting 620×700 with a maximum
    // of 620×660 is cut to 620×568 and moved to 90,16.
    const QSize room = size() - QSize(32, 32);
    QSize s = m_dialog->sizeHint().expandedTo(m_dialog->minimumSize());
    s = s.boundedTo(m_dialog->maximumSize()).boundedTo(room);
    m_dialog->resize(s);
    m_dialog->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void DialogBarrier::finish(QWidget* dialog, std::optional<QVariant> value) {
    // Walks up from the dialog, or from any widget in it, to the nearest barrier; when there is
    // none above, the call does nothing.
    for (QWidget* w = dialog; w; w = w->parentWidget())
        if (auto* h = qobject_cast<DialogBarrier*>(w)) {
            h->close(std::move(value));
            return;
        }
}

void DialogBarrier::close(std::optional<QVariant> value) {
    // Only the first close answers; later ones, such as the clicked and activated signals from one
    // double tap, are ignored.
    if (m_answer.given())
        return;
    // Hidden now and deleted later, so the code that called finish can still use its widgets.
    hide();
    deleteLater();
    m_answer.give(std::move(value));
}

void DialogBarrier::stayQuietFor(int ms, std::function<void()> fill) {
    setQuiet(true);
    // The timer is tied to the barrier, so it is dropped if the barrier is deleted before it
    // fires; `fill` runs before the dialog shows again.
    QTimer::singleShot(ms, this, [this, fill = std::move(fill)] {
        if (fill)
            fill();
        setQuiet(false);
    });
}

void DialogBarrier::setQuiet(bool quiet) {
    if (m_quiet == quiet)
        return;
    m_quiet = quiet;
    // Opaque to the window's painting: nothing beneath is redrawn, and the barrier paints
    // nothing over the frame already there.
    setAttribute(Qt::WA_OpaquePaintEvent, quiet);
    setAttribute(Qt::WA_NoSystemBackground, quiet);
    if (!quiet)
        place(); // the dialog may have been filled meanwhile
    // While quiet, the dialog is hidden too, so none of it shows until `fill` has run.
    m_dialog->setVisible(!quiet);
    update();
}

void DialogBarrier::paintEvent(QPaintEvent*) {
    if (m_quiet)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 140)); // 55 %
}

void DialogBarrier::mousePressEvent(QMouseEvent* e) {
    // A press in the dimmed area closes only a dismissible dialog; a press on the dialog is left
    // to the dialog.
    if (m_dismissible && !m_dialog->geometry().contains(e->position().toPoint()))
        close(std::nullopt);
}

void DialogBarrier::keyPressEvent(QKeyEvent* e) {
    // Keys the dialog's own fields did not take: Enter presses the dialog's default button,
    // Esc dismisses a dialog that a tap outside would dismiss too.
    if (e->key() == Qt::Key_Escape && m_dismissible) {
        close(std::nullopt);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The first button in child order that is default, enabled and shown answers; when there
        // is none, the key goes on to QWidget, which passes it to the parent.
        for (QPushButton* b : m_dialog->findChildren<QPushButton*>())
            if (b->isDefault() && b->isEnabled() && b->isVisible()) {
                b->click();
                return;
            }
    }
    QWidget::keyPressEvent(e);
}

bool DialogBarrier::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
        setQuiet(false); // the window's last frame is gone with its old size
        place();
    }
    // Returns false so the window still handles its own resize.
    return false;
}

QCoro::Task<std::optional<QVariant>> showDialog(QWidget* context, QWidget* dialog,
                                                bool dismissible) {
    // The barrier is made on the top-level window, not on `context`, so it covers everything.
    auto* barrier = new DialogBarrier(context->window(), dialog, dismissible);
    barrier->show();
    barrier->raise();
    // A dialog that reads keys itself takes them; otherwise the field it chose, or its first
    // shown text field; a dialog with none leaves them to the barrier (Enter, Esc).
    QWidget* focus = barrier;
    // Focus goes, in order, to the dialog itself when it takes focus, then to its focus proxy,
    // then to the first enabled, writable line edit that is visible within the dialog, and
    // otherwise to the barrier.
    if (dialog->focusPolicy() != Qt::NoFocus)
        focus = dialog;
    else if (QWidget* chosen = dialog->focusProxy()) // the form said where typing goes
        focus = chosen;
    else
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
            if (field->isEnabled() && !field->isReadOnly() && field->isVisibleTo(dialog)) {
                focus = field;
                break;
            }
    // Without focus the barrier would get no keys, and Enter and Esc would do nothing.
    focus->setFocus();
    const auto answer = barrier->answer();
    co_return co_await answer;
}

QRect menuPlacement(const std::optional<QRect>& anchor, const QSize& screen, int contentHeight) {
    int top = 0;
    int right = 8;
    if (anchor) {
        // Two pixels below the anchor's bottom edge.
        top = anchor->y() + anchor->height() + 2;
        // `right` is the gap from the anchor's right edge to the window's right edge, so the
        // menu's right edge lines up with the anchor's.
        right = std::clamp(screen.width() - (anchor->x() + anchor->width()), 0, screen.width());
    }
    // For a 1024×768 screen, an anchor at 900,10 sized 40×40 and content 300 high: top is 52,
    // right is 84, height is min(300, 700) = 300 and x is 680. Without an anchor, top is 0 and x
    // is 756. The height never goes below 0.
    const int height = std::max(0, std::min(contentHeight, screen.height() - top - 16));
    return QRect(screen.width() - right - kMenuWidth, top, kMenuWidth, height);
}

QCoro::Task<std::optional<QString>> quickMenu(QWidget* context, QList<MenuItem> items,
                                              const QColor& fill, QWidget* anchor,
                                              const QColor& line) {
    QWidget* window = context->window();
    auto* layer = new MenuLayer(window);
    auto* frame = new QFrame(layer);
    frame->setObjectName(QStringLiteral("quickMenu"));
    frame->setStyleSheet(QStringLiteral("QFrame#quickMenu { background: %1; border: 1px solid %2;"
                                        " border-radius: 6px; }")
                             .arg(fill.name(QColor::HexArgb), line.name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 0x88));
    frame->setGraphicsEffect(shadow);
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                         " QScrollArea > QWidget > QWidget { background: "
                                         "transparent; } QScrollBar:vertical { width: 6px; "
                                         "background: transparent; } QScrollBar::handle:vertical"
                                         " { background: #66888888; border-radius: 3px; }"
                                         " QScrollBar::add-line, QScrollBar::sub-line { height: "
                                         "0; } QLabel { color: %1; font-size: 15px; }")
                              .arg(Theme::textOn(fill).name()));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (MenuItem& item : items) {
        // An item with no key, no selectable flag and no content becomes a one-pixel separator
        // line.
        if (!item.key && !item.selectable && !item.content) {
            auto* sep = new QFrame(list);
            sep->setFixedHeight(1);
            sep->setStyleSheet(QStringLiteral("background: %1;").arg(line.name()));
            rows->addWidget(sep);
            continue;
        }
        QWidget* content = item.content ? item.content : new QLabel(item.text);
        std::function<void()> onTap;
        // Items that are not selectable get no tap, so they show no highlight and answer nothing;
        // a selectable item without a key closes the menu with nothing.
        if (item.selectable)
            onTap = [layer, key = item.key] { layer->close(key); };
        auto* row = new MenuRow(content, onTap, list);
        if (item.key)
            row->setObjectName(QStringLiteral("menu-") + *item.key);
        rows->addWidget(row);
    }
    scroll->setWidget(list);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(scroll);

    std::optional<QRect> anchorRect;
    // The anchor's top-left in window coordinates, which are the ones the layer uses, since it
    // covers the window from 0,0.
    if (anchor)
        anchorRect = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    // Two narrower than the menu, for the frame layout's one-pixel margin on each side.
    list->setFixedWidth(kMenuWidth - 2);
    // Polishing first applies the style sheets, such as the labels' 15px font, so the size hints
    // measured below are the real ones; activating the layout settles the rows for the same
    // reason.
    list->ensurePolished();
    for (QWidget* w : list->findChildren<QWidget*>())
        w->ensurePolished();
    rows->activate();
    const int contentHeight =
        std::max(list->sizeHint().height(), list->minimumSizeHint().height()) + 4;
    frame->setGeometry(menuPlacement(anchorRect, window->size(), contentHeight));
    // Set before the layer shows, so the first press can tell inside from outside.
    layer->menu = frame;
    layer->show();
    layer->raise();
    // Focus on the layer so that Esc reaches it.
    layer->setFocus();
    const auto answer = layer->answer;
    co_return co_await answer;
}

} // namespace kivora
