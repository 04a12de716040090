/*
 * Builds the parts the small device dialogs are made of, in the current palette: a framed column,
 * a title row, touch-sized buttons, check boxes, row captions and outcome colours. Buttons from
 * button() carry a KeyTap filter and, when given a fill, a "fill" property. setAction finds both
 * again, so the key action, the tap action, the enabled state and the caption colour stay in step.
 */
#include "device_blocks.h"

#include "shell/tap_button.h"
#include "shell/theme.h"
#include "touch_check.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kivora::device {

namespace {
QString hex(const QColor& c) {
    // HexArgb keeps the alpha channel, so translucent palette colours stay translucent in the
    // style sheets.
    return c.name(QColor::HexArgb);
}

// Enter or Space on a focused button does what a tap does.
class KeyTap : public QObject {
public:
    // It lives as a child of the button it filters and carries a fixed object name, which is how
    // setAction finds it.
    explicit KeyTap(QObject* parent) : QObject(parent) { setObjectName(kName); }
    static constexpr auto kName = "keyTap";
    std::function<void()> action;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Other events, and any key while no action is set, pass on untouched.
        if (e->type() != QEvent::KeyPress || !action)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        const auto run = action; // the action may replace this one
        run();
        // Returning true consumes the key, so the button gets no second reaction to it.
        return true;
    }
};
} // namespace

QVBoxLayout* dialogFrame(QFrame* f, const Theme& theme, const QString& name, int width) {
    const Palette& colours = theme.palette();
    f->setObjectName(name);
    f->setFixedWidth(width);
    // %1 is the frame's own name, so the rules reach only this frame and the labels inside it.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 2px solid %3; "
                                    "border-radius: 8px; } QFrame#%1 QLabel { color: %4; }")
                         .arg(name, hex(colours.panel), hex(colours.accent), hex(colours.text)));
    auto* layout = new QVBoxLayout(f);
    layout->setContentsMargins(20, 14, 20, 20);
    layout->setSpacing(12);
    return layout;
}

QWidget* titleBar(const QString& title, const QList<QWidget*>& buttons, const Theme& theme) {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("deviceBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#deviceBar { border: none; border-bottom: 2px solid "
                                      "%1; border-radius: 0; }")
                           .arg(hex(theme.palette().line)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(8);
    auto* t = new QLabel(title, bar);
    t->setObjectName(QStringLiteral("deviceTitle"));
    t->setStyleSheet(QStringLiteral("font-size: 17pt; font-weight: 700; border: none;"));
    row->addWidget(t, 1);
    for (QWidget* w : buttons) {
        w->setParent(bar);
        row->addWidget(w);
    }
    return bar;
}

TapButton* button(const QString& caption, int width, std::function<void()> action,
                  const Theme& theme, std::optional<QColor> fill) {
    TapButton* b = TapButton::text(caption);
    // 44 pixels high, the same touch height as the check boxes below.
    b->setFixedSize(width, 44);
    b->setRadius(8);
    b->setFocusPolicy(Qt::StrongFocus);
    b->installEventFilter(new KeyTap(b));
    b->setFill(fill.value_or(theme.palette().tile));
    // Only an explicit fill is recorded here. setAction reads it back, and an unset property gives
    // an invalid colour, which means the tile colour is used.
    if (fill)
        b->setProperty("fill", *fill);
    setAction(b, std::move(action), theme);
    return b;
}

void setAction(TapButton* b, std::function<void()> action, const Theme& theme) {
    const bool on = bool(action);
    // Found by name: without its own meta-object a typed search would match any child.
    if (auto* keys =
            b->findChild<QObject*>(QLatin1String(KeyTap::kName), Qt::FindDirectChildrenOnly))
        static_cast<KeyTap*>(keys)->action = action;
    b->setOnTap(std::move(action));
    // An empty action disables the button, gives it the arrow cursor and dims its caption to
    // text38.
    b->setEnabled(on);
    b->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The first QLabel child is taken as the caption; a button without one still changes state but
    // keeps its caption style.
    if (auto* caption = b->findChild<QLabel*>()) {
        // A coloured fill takes white text; the plain tile the palette's own.
        const QColor text = Theme::textOn(b->property("fill").value<QColor>().isValid()
                                              ? b->property("fill").value<QColor>()
                                              : theme.palette().tile);
        caption->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 700; color: %1; "
                                              "border: none; background: transparent;")
                                   .arg(hex(on ? text : theme.palette().text38)));
    }
}

QCheckBox* checkBox(const QString& caption, bool value, std::function<void(bool)> changed,
                    const Theme& theme) {
    auto* c = new TouchCheck(caption);
    c->setChecked(value);
    c->setMinimumHeight(44);
    // Only the box and its caption take the tap, so the box is no wider than they are.
    c->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    c->setCursor(Qt::PointingHandCursor);
    c->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-size: 14pt; spacing: 10px; }"
                                    "QCheckBox::indicator { width: 26px; height: 26px; }")
                         .arg(hex(theme.palette().text)));
    // Connected after setChecked, so the starting value calls nothing; an empty callback is
    // skipped.
    QObject::connect(c, &QCheckBox::toggled, c, [f = std::move(changed)](bool on) {
        if (f)
            f(on);
    });
    return c;
}

QColor successColour(const Theme& theme) {
    // Each colour has one fixed shade per palette, picked by the light flag.
    return theme.palette().light ? QColor(0xFF047857) : QColor(0xFF6EE7B7);
}

QColor errorColour(const Theme& theme) {
    return theme.palette().light ? QColor(0xFFB91C1C) : QColor(0xFFFCA5A5);
}

QLabel* rowCaption(const QString& text, const Theme& theme) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size: 13.5pt; color: %1; border: none;")
                         .arg(hex(theme.palette().text70)));
    return l;
}

} // namespace kivora::device
