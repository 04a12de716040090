#include "host_window.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace kivora::host {

std::optional<bool> darkTitleBar(std::optional<quint32> value) {
    if (!value)
        return std::nullopt;
    return *value == 0;
}

void prepareWindow(QWidget& window) {
    window.setWindowTitle(QStringLiteral("kivora_client"));
    window.setWindowIcon(appIcon());
    applyTitleBarTheme(window);
    watchThemeChanges(window);
}

QIcon appIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF1D4ED8));
        p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        QFont f;
        f.setBold(true);
        f.setPixelSize(int(size * 0.62));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("K"));
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace kivora::host
