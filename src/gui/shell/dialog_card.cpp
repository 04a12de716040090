#include "dialog_card.h"

#include "theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kivora {

QFrame* dialogCard(const PosMau& mau, const QString& name) {
    const BoMau& b = mau.bo();
    auto* f = new QFrame;
    f->setObjectName(name);
    f->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }"
                       "QFrame#%1 QLabel { color: %4; }")
            .arg(name, b.panel.name(QColor::HexArgb), b.line.name(QColor::HexArgb),
                 b.chu.name(QColor::HexArgb)));
    return f;
}

QLabel* dialogHeading(const QString& text, QWidget* parent) {
    auto* t = new QLabel(text, parent);
    t->setObjectName(QStringLiteral("dialogTitle"));
    t->setStyleSheet(QStringLiteral("font-size:20px; font-weight:700;"));
    t->setWordWrap(true);
    return t;
}

QPushButton* dialogButton(const QString& text, const PosMau& mau, bool primary, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setMinimumSize(120, 52);
    b->setCursor(Qt::PointingHandCursor);
    if (primary) {
        b->setDefault(true);
        const QColor accent = mau.bo().accent;
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                        " font-weight: 700; }"
                                        "QPushButton:disabled { background: %3; color: %4; }")
                             .arg(accent.name(), PosMau::chuTren(accent).name(),
                                  mau.bo().tile.name(), mau.bo().chu38.name(QColor::HexArgb)));
    }
    return b;
}

} // namespace kivora
