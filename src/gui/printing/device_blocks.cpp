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
    return c.name(QColor::HexArgb);
}

// Enter or Space on a focused button does what a tap does.
class KeyTap : public QObject {
public:
    explicit KeyTap(QObject* parent) : QObject(parent) { setObjectName(kName); }
    static constexpr auto kName = "keyTap";
    std::function<void()> action;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !action)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        const auto run = action; // the action may replace this one
        run();
        return true;
    }
};
} // namespace

QVBoxLayout* hop(QFrame* f, const PosMau& mau, const QString& name, int width) {
    const BoMau& b = mau.bo();
    f->setObjectName(name);
    f->setFixedWidth(width);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 2px solid %3; "
                                    "border-radius: 8px; } QFrame#%1 QLabel { color: %4; }")
                         .arg(name, hex(b.panel), hex(b.accent), hex(b.chu)));
    auto* layout = new QVBoxLayout(f);
    layout->setContentsMargins(20, 14, 20, 20);
    layout->setSpacing(12);
    return layout;
}

QWidget* thanh(const QString& title, const QList<QWidget*>& buttons, const PosMau& mau) {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("deviceBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#deviceBar { border: none; border-bottom: 2px solid "
                                      "%1; border-radius: 0; }")
                           .arg(hex(mau.bo().line)));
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

NutBam* nut(const QString& caption, int width, std::function<void()> action, const PosMau& mau,
            std::optional<QColor> nen) {
    NutBam* b = NutBam::text(caption);
    b->setFixedSize(width, 44);
    b->setRadius(8);
    b->setFocusPolicy(Qt::StrongFocus);
    b->installEventFilter(new KeyTap(b));
    b->setNen(nen.value_or(mau.bo().tile));
    if (nen)
        b->setProperty("fill", *nen);
    datHanhDong(b, std::move(action), mau);
    return b;
}

void datHanhDong(NutBam* b, std::function<void()> action, const PosMau& mau) {
    const bool on = bool(action);
    // Found by name: without its own meta-object a typed search would match any child.
    if (auto* keys =
            b->findChild<QObject*>(QLatin1String(KeyTap::kName), Qt::FindDirectChildrenOnly))
        static_cast<KeyTap*>(keys)->action = action;
    b->setOnTap(std::move(action));
    b->setEnabled(on);
    b->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (auto* caption = b->findChild<QLabel*>()) {
        // A coloured fill takes white text; the plain tile the palette's own.
        const QColor text = PosMau::chuTren(b->property("fill").value<QColor>().isValid()
                                                ? b->property("fill").value<QColor>()
                                                : mau.bo().tile);
        caption->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 700; color: %1; "
                                              "border: none; background: transparent;")
                                   .arg(hex(on ? text : mau.bo().chu38)));
    }
}

QCheckBox* danhDau(const QString& caption, bool value, std::function<void(bool)> changed,
                   const PosMau& mau) {
    auto* c = new TouchCheck(caption);
    c->setChecked(value);
    c->setMinimumHeight(44);
    // Only the box and its caption take the tap, so the box is no wider than they are.
    c->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    c->setCursor(Qt::PointingHandCursor);
    c->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-size: 14pt; spacing: 10px; }"
                                    "QCheckBox::indicator { width: 26px; height: 26px; }")
                         .arg(hex(mau.bo().chu)));
    QObject::connect(c, &QCheckBox::toggled, c, [f = std::move(changed)](bool on) {
        if (f)
            f(on);
    });
    return c;
}

QColor mauTot(const PosMau& mau) {
    return mau.bo().sang ? QColor(0xFF047857) : QColor(0xFF6EE7B7);
}

QColor mauLoi(const PosMau& mau) {
    return mau.bo().sang ? QColor(0xFFB91C1C) : QColor(0xFFFCA5A5);
}

QLabel* nhanChu(const QString& text, const PosMau& mau) {
    auto* l = new QLabel(text);
    l->setStyleSheet(
        QStringLiteral("font-size: 13.5pt; color: %1; border: none;").arg(hex(mau.bo().chu70)));
    return l;
}

} // namespace kivora::device
