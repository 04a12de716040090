#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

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

// The red band under everything while the server cannot be reached.
class ConnectionBand : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionBand(QWidget* parent = nullptr);

Q_SIGNALS:
    void checkAgain();
};

} // namespace kivora
