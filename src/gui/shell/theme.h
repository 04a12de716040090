#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QPalette>
#include <QString>
#include <optional>

namespace kivora {

// One colour palette of the till.
struct BoMau {
    QString ten;
    bool sang = false; // light
    QColor bg, panel, panel2, tile, tileHover, tileSel, tileBusy, tileServing, tileDaIn, accent,
        line, chu, chu70, chu60, chu54, chu38, chu30, chu24, trenAccent, oNhap, vienTile, vienChon,
        nenTot, nenCanhBao, nenLoi;

    static const BoMau& toi();      // "Dark"
    static const BoMau& sangXanh(); // "Light blue"
};

// The current palette and its derived styles. `doiBo` counts palette changes.
class PosMau : public QObject {
    Q_OBJECT
public:
    explicit PosMau(QObject* parent = nullptr);

    const BoMau& bo() const { return *m_bo; }
    void dat(const BoMau& bo);
    void doiQua();
    // "sang" or "vang": light; any other non-empty code: dark; empty: unchanged.
    void datTheoMa(const QString& code);
    QString ma() const { return m_bo->sang ? QStringLiteral("sang") : QStringLiteral("toi"); }
    int doiBo() const { return m_doiBo; }

    // Button gradients of the light palette; nothing in the dark one.
    std::optional<QLinearGradient> daiNut() const;
    std::optional<QLinearGradient> daiNutDam() const;
    std::optional<QLinearGradient> daiTuMau(const QColor& c) const;
    // Dark slate or white, whichever reads better on `background` (ties: dark slate).
    static QColor chuTren(const QColor& background);
    static double contrast(const QColor& a, const QColor& b);

    // The widget palette and style sheet for the current palette.
    QPalette qtPalette() const;
    QString styleSheet() const;

Q_SIGNALS:
    void changed();

private:
    const BoMau* m_bo;
    int m_doiBo = 0;
};

// A colour with its HSL lightness moved by `delta`, held to 0..1.
QColor withLightness(const QColor& c, double delta);

} // namespace kivora
