#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class Theme;

// The top bar: the five view tabs (icon over label, a red badge on "Orders" while web orders
// wait) and the search box.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static const QStringList& viewNames();

    TopBar(const Theme& theme, QWidget* parent = nullptr);
    void show(int view, int webOrdersWaiting);
    QLineEdit* searchBox() const { return m_search; }
    // Empties the box (a view change clears the search).
    void clearSearch();

Q_SIGNALS:
    void viewPicked(int view);
    // The search as typed; the screen keeps it trimmed and lower-cased.
    void searchTyped(const QString& text);

private:
    const Theme& m_theme;
    QList<QPushButton*> m_tabs;
    QLabel* m_badge;
    QLineEdit* m_search;
};

} // namespace kivora
