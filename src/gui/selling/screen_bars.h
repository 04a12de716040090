#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace kivora {

class Theme;
class SellingCore;

// Under the views: "Table n", the serving switch, "Join Table" and "Change Table".
class TableActionBar : public QWidget {
    Q_OBJECT
public:
    TableActionBar(SellingCore& core, const Theme& theme, QWidget* parent = nullptr);
    void refresh();

private:
    SellingCore& m_core;
    const Theme& m_theme;
    QLabel* m_table;
    QPushButton* m_serving;
};

// The bottom-left bar: lock, synchronise, the store label, on-screen keyboard, minimise.
class BottomBar : public QWidget {
    Q_OBJECT
public:
    BottomBar(const QString& storeLabel, const Theme& theme, QWidget* parent = nullptr);

Q_SIGNALS:
    void lockClicked();
    void syncClicked();
    void keyboardClicked();
    void minimizeClicked();
};

// The red band while the server cannot be reached.
class ConnectionBand : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionBand(QWidget* parent = nullptr);

Q_SIGNALS:
    void checkAgain();
};

// The strip under everything: quiet while all is well, the connection band while the server
// cannot be reached, and a notice that stays while this till cannot save (the more urgent of
// the two). Its height never changes, so nothing above it moves under a finger when it does.
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    StatusStrip(const Theme& theme, QWidget* parent = nullptr);
    // `failingWrites`: the notice of the writes failing now, empty when none.
    void showState(bool online, const QString& failingWrites);

Q_SIGNALS:
    void checkAgain();

private:
    QStackedLayout* m_pages;
    QWidget* m_quiet;
    ConnectionBand* m_band;
    QWidget* m_writes;
    QLabel* m_writesText;
};

} // namespace kivora
