#pragma once

#include "printing/bill_template.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kivora {

class BillPreview;
class Theme;

// The bill template designer: every control edits a copy of the template, and the preview is
// laid out again by the printing code after each change. Only Save hands the copy back.
class BillDesignerPage : public QWidget {
    Q_OBJECT
public:
    using TestPrint = std::function<QCoro::Task<>(BillTemplate)>;

    BillDesignerPage(const BillTemplate& billTemplate, QHash<QString, QString> values,
                     TestPrint testPrint, const Theme& theme, QWidget* parent = nullptr);
    const BillTemplate& edited() const { return m_edited; }
    BillPreview* preview() const { return m_preview; }
    void printTest();

private:
    struct Row {
        QWidget* box = nullptr;
        QPushButton* bold = nullptr;
        QPushButton* large = nullptr;
        QPushButton* align = nullptr;
        QCheckBox* shown = nullptr;
    };
    QWidget* toolbar();
    QWidget* templatesColumn();
    QWidget* linesColumn();
    QWidget* lineRow(int i);
    void redraw();

    BillTemplate m_edited;
    QHash<QString, QString> m_values;
    TestPrint m_testPrint;
    const Theme& m_theme;
    QList<Row> m_rows;
    QComboBox* m_paper = nullptr;
    QComboBox* m_font = nullptr;
    QLabel* m_feed = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_entry = nullptr;
    BillPreview* m_preview = nullptr;
};

// Opens the designer on `billTemplate`; the edited template when it is saved, nothing when closed.
QCoro::Task<std::optional<BillTemplate>>
showBillDesigner(QWidget* context, QHash<QString, QString> values, BillTemplate billTemplate,
                 BillDesignerPage::TestPrint testPrint, const Theme& theme);

} // namespace kivora
