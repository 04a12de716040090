#pragma once

#include <QPushButton>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QGridLayout;
class QStackedWidget;

namespace kivora {

class LineDelegate;
class LinesModel;
class Theme;
class SellingCore;
class Session;

// The right column: the current table's order, its totals and the order's action buttons.
class OrderPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    OrderPanel(SellingCore& core, const Session& session, const Theme& theme,
               QWidget* parent = nullptr);
    // Redraws from the core; `paying` disables the buttons that would start a second payment.
    void refresh(bool paying);
    QListView* linesView() const { return m_lines; }
    QWidget* settingsAnchor() const { return m_settings; }
    // The row selected in the line list, or -1.
    int selectedLine() const;

Q_SIGNALS:
    void payClicked();
    void kitchenClicked();
    void printClicked();
    void deleteClicked();
    void splitClicked();
    void themeClicked();
    void settingsClicked();
    void quickAccessClicked();

private:
    QPushButton* button(const QString& text, const QString& name, QWidget* parent);

    SellingCore& m_core;
    const Session& m_session;
    const Theme& m_theme;
    QLabel* m_table;
    QLabel* m_guests;
    QLabel* m_customer;
    QPushButton* m_removeCustomer;
    QLabel* m_total;
    QLabel* m_code;
    QPushButton* m_discount;
    QLabel* m_staff;
    QStackedWidget* m_linesStack;
    QListView* m_lines;
    // The table whose lines are drawn: a row picked on it means nothing on another table.
    qint64 m_shownTable = -1;
    LinesModel* m_model;
    LineDelegate* m_delegate;
    QPushButton* m_note;
    QPushButton* m_surcharge;
    QPushButton* m_vat;
    QLabel* m_noteText;
    QGridLayout* m_summary;
    QPushButton* m_pay;
    QPushButton* m_kitchen;
    QPushButton* m_print;
    QPushButton* m_delete;
    QPushButton* m_split;
    QPushButton* m_themeButton;
    QPushButton* m_settings;
};

} // namespace kivora
