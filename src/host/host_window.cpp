/*
 * Holds the platform-independent host-window parts: turning the theme value into a title-bar
 * choice, the window setup order, choosing a fallback interface family, and drawing the icon.
 */
#include "host_window.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace kivora::host {

std::optional<bool> darkTitleBar(std::optional<quint32> value) {
    if (!value)
        return std::nullopt;
    // Only 0 gives a dark title bar; 1 or any other number read gives a light one.
    return *value == 0;
}

void prepareWindow(QWidget& window) {
    window.setWindowTitle(QStringLiteral("kivora_client"));
    window.setWindowIcon(appIcon());
    // Applied once before watching starts, so the window has its theme without waiting for a
    // system change.
    applyTitleBarTheme(window);
    watchThemeChanges(window);
}

std::optional<QString> replacementUiFamily(const QString& requested, const QString& resolved,
                                           const QStringList& installed) {
    // Case is ignored both here and in the installed list. Otherwise the order of kUiFamilies
    // decides: with Arial and Tahoma installed the answer is Tahoma, spelled as in kUiFamilies.
    if (requested.compare(resolved, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    for (const QString& family : kUiFamilies) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return std::nullopt;
}

QIcon appIcon() {
    // Drawn once, and with strokes rather than a letter of a font: text here would load the
    // font machinery before the first screen, on every start.
    static const QIcon icon = [] {
        QIcon out;
        for (const int size : {16, 32, 48, 256}) {
            const double s = size;
            QPixmap pm(size, size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF1D4ED8));
            // The corner radius and stroke width scale with the size: at 16 px the radius is 3.52
            // and the stroke 2.08 px.
            p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
            p.setPen(QPen(Qt::white, std::max(1.5, s * 0.13), Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.drawLine(QPointF(s * 0.34, s * 0.24), QPointF(s * 0.34, s * 0.76));
            p.drawLine(QPointF(s * 0.68, s * 0.24), QPointF(s * 0.38, s * 0.53));
            p.drawLine(QPointF(s * 0.46, s * 0.46), QPointF(s * 0.70, s * 0.76));
            out.addPixmap(pm);
        }
        return out;
    }();
    return icon;
}

} // namespace kivora::host
