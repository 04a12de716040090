#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

class QScreen;
class QWindow;

namespace kivora {

class GuestDisplay;
class Theme;

// The customer display's window: frameless and full screen on the screen that faces the
// guest, drawing what the core's GuestDisplay says in type readable from two metres. It takes
// no keys and no focus: a tap on it leaves the cashier's screen active.
class GuestWindow : public QWidget {
    Q_OBJECT
public:
    // One piece of text as drawn.
    struct Text {
        QRect rect;
        QString text;
        QFont font;
        QColor colour;
        int align = 0;
    };

    GuestWindow(const GuestDisplay& display, const Theme& theme);

    // What is drawn now, top to bottom (for tests and screenshots).
    QStringList drawnTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<Text> layoutTexts() const;

    const GuestDisplay& m_display;
    const Theme& m_theme;
};

// Opens the guest window on the second screen while the customer display shows, closes it when
// it stops showing or its screen goes, and tells the core whether a second screen is there.
class GuestScreen : public QObject {
    Q_OBJECT
public:
    // `cashier` is the cashier's screen: the guest's is any other one.
    GuestScreen(GuestDisplay& display, const Theme& theme, QWidget* cashier);
    ~GuestScreen() override;

    // The open window; null while closed.
    GuestWindow* window() const { return m_window.get(); }

private:
    QScreen* guestScreen(const QScreen* leaving = nullptr) const;
    void screensChanged(const QScreen* leaving = nullptr);
    void follow(const QScreen* leaving = nullptr);
    void focusMoved(QWindow* window);

    QPointer<GuestDisplay> m_display;
    const Theme& m_theme;
    QPointer<QWidget> m_cashier;
    std::unique_ptr<GuestWindow> m_window;
    QPointer<QWindow> m_lastFocus;
};

} // namespace kivora
