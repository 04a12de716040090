#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QPalette>
#include <QSize>
#include <QString>
#include <optional>

namespace kivora {

// One colour palette of the till. The dimmed text roles (text70 … text38) keep the names of the
// opacities they started from; each is raised as far as it must be to read at 4.5:1 or better
// on every surface of its palette (bg, panels, tiles at rest and hovered, input fields).
// text30 and text24 are not for text: scroll bar handles and dimmed borders.
struct Palette {
    QString name;
    bool light = false; // the light palette (dark text on pale panels)
    QColor bg, panel, panel2, tile, tileHover, tileSel, tileBusy, tileServing, tilePrinted, accent,
        line, text, text70, text60, text54, text38, text30, text24, onAccent, inputBackground,
        tileOutline, selectedOutline, successBackground, warningBackground, errorBackground;

    static const Palette& dark();      // "Dark"
    static const Palette& lightBlue(); // "Light blue"
};

// Fills drawn alike in both palettes, their labels in Theme::textOn; signal colours that are
// also drawn as text go through Theme::readableOn first.
struct FixedColours {
    static constexpr QRgb pay = 0xFF15803D;
    static constexpr QRgb kitchen = 0xFFC2410C;
    static constexpr QRgb print = 0xFF2563EB;
    static constexpr QRgb remove = 0xFFDC2626;
    static constexpr QRgb printed = 0xFF2E7D32;
    static constexpr QRgb failed = 0xFFC62828;
    static constexpr QRgb danger = 0xFFEF5350;  // "Exit", cancelled
    static constexpr QRgb warning = 0xFFF59E0B; // "End Session", waiting uploads
    // Pale signal colours first picked for text on the dark palette; drawn through
    // Theme::readableOn so the light palette gets a darker shade of the same hue.
    static constexpr QRgb errorText = 0xFFFCA5A5; // form errors
    static constexpr QRgb savedText = 0xFF6EE7B7; // "saved" confirmations
    static constexpr QRgb running = 0xFF22C55E;   // a service that is on
    static constexpr QRgb idle = 0xFF9CA3AF;      // a service that is off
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
    // `colour` when it reads at 4.5:1 or better on `background`; otherwise the same hue made
    // darker (on a light background) or lighter (on a dark one) until it does.
    static QColor readableOn(const QColor& colour, const QColor& background);
    // `colour` drawn at its own opacity over the opaque `background`.
    static QColor over(const QColor& colour, const QColor& background);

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

// How much larger than at 1280×720 tiles and their type may be drawn in a window of `size`: 1
// up to that size, growing with the tighter of width and height to 1.5 at 1920×1080.
double roomScale(const QSize& window);

} // namespace kivora
