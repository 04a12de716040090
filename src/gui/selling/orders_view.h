#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class Theme;
class SellingCore;

// The "Orders" view: what has not reached the server, the QR orders waiting, and the open
// orders of every table.
class OrdersView : public QWidget {
    Q_OBJECT
public:
    OrdersView(SellingCore& core, const Theme& theme, QWidget* parent = nullptr);
    void refresh();

Q_SIGNALS:
    void tablePicked(qint64 table);

private:
    void rebuildWebOrders();

    SellingCore& m_core;
    const Theme& m_theme;
    QWidget* m_unsent;
    QLabel* m_unsentText;
    QLabel* m_webHeading;
    QWidget* m_webCards;
    QVBoxLayout* m_webLayout;
    QLabel* m_openHeading;
    QListWidget* m_open;
    QLabel* m_noOpen;
    QWidget* m_notAllowed;
    QWidget* m_content;
    QString m_webShown;
};

} // namespace kivora
