#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QPalette>
#include <QString>
#include <optional>

namespace kivora {

// One colour palette of the till.
struct Palette {
    QString name;
    bool light = false; // the light palette (dark text on pale panels)
    QColor bg, panel, panel2, tile, tileHover, tileSel, tileBusy, tileServing, tilePrinted, accent,
        line, text, text70, text60, text54, text38, text30, text24, onAccent, inputBackground,
        tileOutline, selectedOutline, successBackground, warningBackground, errorBackground;

    static const Palette& dark();      // "Dark"
    static const Palette& lightBlue(); // "Light blue"
};

// The current palette and its derived styles. `paletteChanges` counts palette changes.
class Theme : public QObject {
    Q_OBJECT
public:
    explicit Theme(QObject* parent = nullptr);

    const Palette& palette() const { return *m_palette; }
    void setPalette(const Palette& palette);
    void toggle();
    // "sang" or "vang": light; any other non-empty code: dark; empty: unchanged.
    void setFromCode(const QString& code);
    QString code() const {
        return m_palette->light ? QStringLiteral("sang") : QStringLiteral("toi");
    }
    int paletteChanges() const { return m_paletteChanges; }

    // Button gradients of the light palette; nothing in the dark one.
    std::optional<QLinearGradient> buttonGradient() const;
    std::optional<QLinearGradient> deepButtonGradient() const;
    std::optional<QLinearGradient> gradientFrom(const QColor& c) const;
    // Dark slate or white, whichever reads better on `background` (ties: dark slate).
    static QColor textOn(const QColor& background);
    static double contrast(const QColor& a, const QColor& b);

    // The widget palette and style sheet for the current palette.
    QPalette qtPalette() const;
    QString styleSheet() const;

Q_SIGNALS:
    void changed();

private:
    const Palette* m_palette;
    int m_paletteChanges = 0;
};

// A colour with its HSL lightness moved by `delta`, held to 0..1.
QColor withLightness(const QColor& c, double delta);

} // namespace kivora
