#pragma once

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kivora {

class WindowPrompts;
class InvoiceModel;
class Theme;
class SellingCore;

// The "Find invoice" view: a date range and a search text find invoices on the server; a tap
// on a row reprints that invoice on the bill printer.
class FindInvoiceView : public QWidget {
    Q_OBJECT
public:
    FindInvoiceView(SellingCore& core, WindowPrompts& prompts, const Theme& theme,
                    QWidget* parent = nullptr);
    // Draws the search state; the first time it is shown, it searches once after drawing.
    void refresh();

private:
    void search();
    QCoro::Task<> pick(bool from);

    SellingCore& m_core;
    WindowPrompts& m_prompts;
    const Theme& m_theme;
    QPushButton* m_from;
    QPushButton* m_to;
    QLineEdit* m_text;
    QStackedWidget* m_body;
    QLabel* m_error;
    QListView* m_list;
    InvoiceModel* m_model;
    QLabel* m_count;
    bool m_firstQueued = false;
};

} // namespace kivora
