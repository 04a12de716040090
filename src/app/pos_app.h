#pragma once

#include <QPointer>
#include <QWidget>

namespace kivora {

class AppServices;
class Theme;

// The root of the interface: rebuilt from scratch whenever `rootRebuild` moves (sign-in, lock,
// end of day, HTTP 401); restyled in place when the palette changes.
class PosApp : public QWidget {
    Q_OBJECT
public:
    PosApp(AppServices& services, Theme& theme, QWidget* parent = nullptr);
    QString rootKey() const { return m_key; }
    QWidget* page() const { return m_page; }
    // Tests drive the background work themselves: the selling screen starts without timers.
    void setTimers(bool on) { m_timers = on; }

Q_SIGNALS:
    void closeRequested();

private:
    void rebuild();
    QWidget* sellingScreen();
    void restyle();

    AppServices& m_services;
    Theme& m_theme;
    QPointer<QWidget> m_page;
    QString m_key;
    bool m_timers = true;
};

} // namespace kivora
