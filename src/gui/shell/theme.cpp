/*
 * Defines the two colour palettes, the Theme that points at one of them, and colour helpers. Each
 * palette is a function-local static built on first use, and Theme keeps only a pointer to it, so
 * switching compares addresses and emits changed once per real switch. The gradient helpers return
 * a gradient only in the light palette. The contrast helpers turn sRGB channels into a luminance,
 * compare two colours by their luminance ratio, and nudge a colour's lightness until it reads on a
 * background.
 */
#include "theme.h"

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {
// Takes one 0xAARRGGBB number, with alpha in the top byte.
QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}
QColor whiteAt(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QLinearGradient vertical(std::initializer_list<std::pair<double, QColor>> stops) {
    QLinearGradient g(0, 0, 0, 1);
    // Object mode maps 0..1 onto whatever shape is filled, so the gradient runs from top to bottom
    // of each button whatever its size.
    g.setCoordinateMode(QGradient::ObjectMode);
    for (const auto& [at, c] : stops)
        g.setColorAt(at, c);
    return g;
}

double channel(double c) {
    // Turns a gamma-encoded sRGB channel in 0..1 into linear light: a straight division below the
    // threshold, the 2.4 power curve above it.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

const Palette& Palette::dark() {
    // Built once on first call and never moved, so the pointer Theme keeps stays valid for the
    // whole run.
    static const Palette b{QStringLiteral("Dark"), false,
                           argb(0xFF0B1220),       argb(0xFF131E31),
                           argb(0xFF16233A),       argb(0xFF22314C),
                           argb(0xFF2C3E5E),       argb(0xFF15803D),
                           argb(0xFFB45309),       argb(0xFF2563EB),
                           argb(0xFF047857),       argb(0xFF4DA3FF),
                           argb(0xFF1F2C45),       QColor(Qt::white),
                           whiteAt(0.70),          whiteAt(0.64),
                           whiteAt(0.60),          whiteAt(0.56),
                           whiteAt(0.30),          whiteAt(0.24),
                           QColor(Qt::black),      argb(0xFF0B1220),
                           argb(0xFF1F2C45),       argb(0xFF22C55E),
                           argb(0xFF0E3320),       argb(0xFF3A2A12),
                           argb(0xFF3B1414)};
    return b;
}

const Palette& Palette::lightBlue() {
    static const Palette b{QStringLiteral("Light blue"),
                           true,
                           argb(0xFFDDEAF9),
                           argb(0xFFEFF6FE),
                           argb(0xFFE6F0FC),
                           argb(0xFFE8F1FD),
                           argb(0xFFD3E5FB),
                           argb(0xFF2563EB),
                           argb(0xFF60A5FA),
                           argb(0xFF1D4ED8),
                           argb(0xFF10B981),
                           argb(0xFF2563EB),
                           argb(0xFFCADEF5),
                           argb(0xFF1E293B),
                           argb(0xC71E293B),
                           argb(0xBD1E293B),
                           argb(0xB51E293B),
                           argb(0xAE1E293B),
                           argb(0x4D1E293B),
                           argb(0x3D1E293B),
                           QColor(Qt::white),
                           argb(0xFFF7FBFF),
                           argb(0xFFC0D8F4),
                           argb(0xFF0F172A),
                           argb(0xFFECFDF5),
                           argb(0xFFFFFBEB),
                           argb(0xFFFEF2F2)};
    return b;
}

// Every theme starts on the dark palette until set otherwise.
Theme::Theme(QObject* parent) : QObject(parent), m_palette(&Palette::dark()) {}

void Theme::setPalette(const Palette& palette) {
    // Setting the palette already in use emits nothing and leaves the change count alone.
    if (&palette == m_palette)
        return;
    m_palette = &palette;
    ++m_paletteChanges;
    Q_EMIT changed();
}

void Theme::toggle() {
    setPalette(m_palette->light ? Palette::dark() : Palette::lightBlue());
}

void Theme::setFromCode(const QString& code) {
    // An empty code keeps the current palette; the two listed codes pick light blue, and any other
    // code picks dark.
    if (code.isEmpty())
        return;
    setPalette(code == QLatin1String("sang") || code == QLatin1String("vang") ? Palette::lightBlue()
                                                                              : Palette::dark());
}

std::optional<QLinearGradient> Theme::buttonGradient() const {
    // The dark palette has no button gradient.
    if (!m_palette->light)
        return std::nullopt;
    return vertical({{0, argb(0xFF7DB2FA)}, {0.55, argb(0xFF3B82F6)}, {1, argb(0xFF2563EB)}});
}

std::optional<QLinearGradient> Theme::deepButtonGradient() const {
    if (!m_palette->light)
        return std::nullopt;
    return vertical({{0, argb(0xFF3B82F6)}, {0.5, argb(0xFF2563EB)}, {1, argb(0xFF1D4ED8)}});
}

QColor withLightness(const QColor& c, double delta) {
    const QColor hsl = c.toHsl();
    // Only lightness moves, clamped to 0..1, so hue, saturation and alpha survive; 0.95 plus 0.12
    // gives 1.0, which is white for any hue.
    const double l = std::clamp(hsl.lightnessF() + delta, 0.0, 1.0);
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(l), hsl.alphaF());
}

std::optional<QLinearGradient> Theme::gradientFrom(const QColor& c) const {
    if (!m_palette->light)
        return std::nullopt;
    // The top is 0.12 lighter, the colour itself sits at 55 % and the bottom is 0.08 darker.
    return vertical({{0, withLightness(c, 0.12)}, {0.55, c}, {1, withLightness(c, -0.08)}});
}

double Theme::contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 added to both keeps the ratio finite on black: white on black gives 1.05 / 0.05 =
    // 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Theme::over(const QColor& colour, const QColor& background) {
    const double a = colour.alphaF();
    // Plain alpha blending, with an opaque result: white at alpha 0.5 over black gives mid grey
    // 0.5.
    const auto mix = [a](double f, double b) { return f * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(colour.redF(), background.redF())),
                            float(mix(colour.greenF(), background.greenF())),
                            float(mix(colour.blueF(), background.blueF())));
}

QColor Theme::readableOn(const QColor& colour, const QColor& background) {
    constexpr double kEnough = 4.5;
    // A background with luminance above 0.18 darkens the colour, and a darker one lightens it, by
    // 0.02 lightness per step. The 50 steps cover the whole 0..1 range; after that the colour is
    // returned even if it still falls short.
    const double step = luminance(background) > 0.18 ? -0.02 : 0.02;
    QColor c = colour;
    // Contrast is checked after blending over the background, so a translucent colour is judged as
    // it will appear.
    for (int i = 0; i < 50 && contrast(over(c, background), background) < kEnough; ++i)
        c = withLightness(c, step);
    return c;
}

QColor Theme::textOn(const QColor& background) {
    const QColor slate = argb(0xFF1E293B);
    // A tie goes to slate.
    return contrast(slate, background) >= contrast(QColor(Qt::white), background)
               ? slate
               : QColor(Qt::white);
}

double roomScale(const QSize& window) {
    // The smaller of the two ratios to 1280 by 720 wins, clamped to 1..1.5: 1920 by 1080 gives
    // 1.5, while 1024 by 768 gives 0.8 and so 1.
    const double share = std::min(window.width() / 1280.0, window.height() / 720.0);
    return std::clamp(share, 1.0, 1.5);
}

// Fills a QPalette from the current palette; every role not set here keeps its default.
QPalette Theme::qtPalette() const {
    const Palette& b = *m_palette;
    QPalette p;
    p.setColor(QPalette::Window, b.bg);
    p.setColor(QPalette::WindowText, b.text);
    p.setColor(QPalette::Base, b.inputBackground);
    p.setColor(QPalette::AlternateBase, b.panel2);
    p.setColor(QPalette::Text, b.text);
    p.setColor(QPalette::PlaceholderText, b.text38);
    p.setColor(QPalette::Button, b.tile);
    p.setColor(QPalette::ButtonText, b.text);
    p.setColor(QPalette::Highlight, b.accent);
    p.setColor(QPalette::HighlightedText, b.onAccent);
    p.setColor(QPalette::ToolTipBase, b.panel);
    p.setColor(QPalette::ToolTipText, b.text);
    return p;
}

QString Theme::styleSheet() const {
    const Palette& b = *m_palette;
    const auto hex = [](const QColor& c) { return c.name(QColor::HexArgb); };
    // The ten values fill %1 to %10 in order; reusing %2, %3, %4 and %7 gives text, inputs,
    // borders and hover the same colour in every rule.
    return QStringLiteral(
               "QWidget#root { background: %1; }"
               "QLabel { color: %2; }"
               "QLineEdit { background: %3; color: %2; border: 1px solid %4; border-radius: 10px;"
               " padding: 10px 12px; font-size: 18px; }"
               "QLineEdit:focus { border: 2px solid %5; }"
               "QPushButton { background: %6; color: %2; border: 1px solid %4; border-radius: 10px;"
               " padding: 12px 20px; font-size: 17px; min-height: 28px; }"
               "QPushButton:hover { background: %7; }"
               "QPushButton:disabled { color: %8; }"
               "QFrame#card { background: %9; border: 1px solid %4; border-radius: 16px; }"
               "QListWidget { background: %3; color: %2; border: 1px solid %4; border-radius: 10px;"
               " font-size: 18px; }"
               "QListWidget::item { padding: 12px; border-bottom: 1px solid %4; }"
               "QListWidget::item:hover, QListWidget::item:selected { background: %7; color: %2; }"
               // Thin scroll bars in the palette's colours, for touch screens in both themes.
               "QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }"
               "QScrollBar:horizontal { height: 10px; background: transparent; margin: 0; }"
               "QScrollBar::handle { background: %10; border-radius: 5px; min-height: 30px;"
               " min-width: 30px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(hex(b.bg), hex(b.text), hex(b.inputBackground), hex(b.line), hex(b.accent),
             hex(b.tile), hex(b.tileHover), hex(b.text38), hex(b.panel), hex(b.text30));
}

} // namespace kivora
