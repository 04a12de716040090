/*
 * Builds a full-screen editor for the one bill template. It has a toolbar for paper, font size and
 * feed lines, a column naming the template, a row of controls per template line, and a live
 * preview. Every control writes straight into m_edited, the page's own copy, and then calls
 * redraw. redraw refreshes the hint, the feed count, the toggle highlights, the dimming of hidden
 * lines and the preview. m_rows keeps, per line index, the widgets redraw updates.
 * showBillDesigner wraps the page in a PageFrame with Print test and Save buttons and returns what
 * Save captured.
 */
#include "bill_designer_page.h"

#include "bill_preview.h"
#include "printing/print_layout.h"
#include "selling/bill_designer.h"
#include "shell/page_frame.h"
#include "shell/theme.h"
#include "touch_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace kivora {

namespace {
// Gives the colour as #AARRGGBB with alpha first, so semi-transparent palette colours keep their
// alpha inside style sheets.
QString hex(const QColor& c) {
    return c.name(QColor::HexArgb);
}

// "giua" and "phai" have their own glyphs; "trai" and any unknown value show the left glyph.
QString alignGlyph(const QString& align) {
    if (align == QLatin1String("giua"))
        return QStringLiteral("≡");
    if (align == QLatin1String("phai"))
        return QStringLiteral("⇥");
    return QStringLiteral("⇤");
}

// Cycles trai → giua → phai → trai. An unknown value restarts at trai, matching the left glyph
// alignGlyph shows for it.
QString nextAlign(const QString& align) {
    if (align == QLatin1String("trai"))
        return QStringLiteral("giua");
    if (align == QLatin1String("giua"))
        return QStringLiteral("phai");
    return QStringLiteral("trai");
}

// The object name selects the QLabel#toolLabel rule of the page style sheet.
QLabel* toolLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("toolLabel"));
    return l;
}

// Lines with these keys get a lock instead of a show checkbox, so they cannot be hidden.
bool required(const QString& key) {
    return key == QLatin1String("items") || key == QLatin1String("grand_total");
}

QLabel* heading(const QString& text, const Theme& theme, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: %1;")
                         .arg(hex(theme.palette().accent)));
    return l;
}
} // namespace

// Every widget redraw touches (m_hint, m_feed, m_entry, m_preview) is created before the closing
// redraw call, which fills them for the first time.
BillDesignerPage::BillDesignerPage(const BillTemplate& billTemplate, QHash<QString, QString> values,
                                   TestPrint testPrint, const Theme& theme, QWidget* parent)
    : QWidget(parent), m_edited(billTemplate.copy()), m_values(std::move(values)),
      m_testPrint(std::move(testPrint)), m_theme(theme) {
    setObjectName(QStringLiteral("billDesigner"));
    const Palette& colours = theme.palette();
    // The toggle rules match the dynamic properties toggle and on, set by lineRow and redraw; a
    // toggle is drawn lit only while on is true.
    setStyleSheet(
        QStringLiteral(
            "QComboBox { min-height: 44px; font-size: 16px; padding: 0 12px; background: %1;"
            " color: %2; border: 1px solid %3; border-radius: 10px; }"
            "QComboBox QAbstractItemView { background: %4; color: %2; }"
            "QLabel#toolLabel { font-size: 15px; }"
            "QPushButton[toggle=\"true\"] { min-height: 0; padding: 0; font-size: 17px; "
            "font-weight: 700;"
            " border-radius: 8px; }"
            "QPushButton[toggle=\"true\"][on=\"true\"] { background: %5; color: %6; border: 1px "
            "solid %5; }"
            "QCheckBox::indicator { width: 26px; height: 26px; }"
            "QLineEdit { font-size: 15px; padding: 6px 10px; }")
            .arg(hex(colours.inputBackground), hex(colours.text), hex(colours.line),
                 hex(colours.panel), hex(colours.accent), hex(Theme::textOn(colours.accent))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);
    layout->addWidget(toolbar());
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addWidget(templatesColumn());
    // The line controls and the preview split the width left after the fixed 210-pixel templates
    // column, 3 to 2.
    columns->addWidget(linesColumn(), 3);
    auto* right = new QVBoxLayout;
    right->addWidget(heading(QStringLiteral("PREVIEW"), theme, this));
    // Made without a parent; setWidget on the scroll area takes ownership.
    m_preview = new BillPreview;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("previewScroll"));
    scroll->setWidget(m_preview);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    right->addWidget(scroll, 1);
    columns->addLayout(right, 2);
    layout->addLayout(columns, 1);
    redraw();
}

QWidget* BillDesignerPage::toolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(toolLabel(QStringLiteral("Paper size"), bar));
    m_paper = new QComboBox(bar);
    m_paper->setObjectName(QStringLiteral("designerPaper"));
    m_paper->addItems({QStringLiteral("K80"), QStringLiteral("K58")});
    // Any paper other than "K58" shows K80, while m_edited.paper keeps its value until the user
    // picks one. The index is set before connect, so no redraw runs before m_hint and m_feed
    // exist.
    m_paper->setCurrentIndex(m_edited.paper == QLatin1String("K58") ? 1 : 0);
    connect(m_paper, &QComboBox::currentTextChanged, this, [this](const QString& paper) {
        m_edited.paper = paper;
        redraw();
    });
    row->addWidget(m_paper);
    row->addSpacing(16);
    row->addWidget(toolLabel(QStringLiteral("Font size"), bar));
    m_font = new QComboBox(bar);
    m_font->setObjectName(QStringLiteral("designerFont"));
    m_font->addItems({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")});
    // findText gives -1 for an unknown size, which becomes index 0 (Small); m_edited.fontSize
    // stays as it was until a choice is made.
    m_font->setCurrentIndex(std::max(0, m_font->findText(m_edited.fontSize)));
    connect(m_font, &QComboBox::currentTextChanged, this, [this](const QString& size) {
        m_edited.fontSize = size;
        redraw();
    });
    row->addWidget(m_font);
    row->addSpacing(16);
    row->addWidget(toolLabel(QStringLiteral("Feed lines"), bar));
    const auto stepper = [&](const QString& text, const QString& name, int delta) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(name);
        b->setFixedSize(48, 44);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 0; font-size: "
                                        "20px; }"));
        connect(b, &QPushButton::clicked, this, [this, delta] {
            // Feed lines stay within 0 to 10: at 10, + keeps 10, and at 0, − keeps 0.
            m_edited.feedLines = std::clamp(m_edited.feedLines + delta, 0, 10);
            redraw();
        });
        return b;
    };
    row->addWidget(stepper(QStringLiteral("−"), QStringLiteral("feedMinus"), -1));
    m_feed = new QLabel(bar);
    m_feed->setObjectName(QStringLiteral("feedValue"));
    m_feed->setAlignment(Qt::AlignCenter);
    m_feed->setMinimumWidth(32);
    m_feed->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    row->addWidget(m_feed);
    row->addWidget(stepper(QStringLiteral("+"), QStringLiteral("feedPlus"), 1));
    row->addSpacing(16);
    m_hint = new QLabel(bar);
    m_hint->setObjectName(QStringLiteral("charsHint"));
    m_hint->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px;").arg(hex(m_theme.palette().text70)));
    row->addWidget(m_hint);
    row->addStretch(1);
    return bar;
}

QWidget* BillDesignerPage::templatesColumn() {
    auto* col = new QWidget(this);
    col->setFixedWidth(210);
    auto* l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(heading(QStringLiteral("TEMPLATES"), m_theme, col));
    m_entry = new QPushButton(col);
    m_entry->setObjectName(QStringLiteral("templateEntry"));
    m_entry->setCheckable(true);
    m_entry->setChecked(true);
    m_entry->setFocusPolicy(Qt::NoFocus);
    const QColor accent = m_theme.palette().accent;
    m_entry->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: %2; "
                                          "border: 1px solid %1; font-weight: 700; font-size: "
                                          "15px; text-align: left; }")
                               .arg(accent.name(), Theme::textOn(accent).name()));
    // Only one template exists: the entry stays chosen.
    connect(m_entry, &QPushButton::clicked, m_entry, [this] { m_entry->setChecked(true); });
    l->addWidget(m_entry);
    auto* note = new QLabel(
        QStringLiteral("The provisional bill reuses this template, without the amount paid."), col);
    note->setWordWrap(true);
    note->setStyleSheet(
        QStringLiteral("font-size: 13px; color: %1;").arg(hex(m_theme.palette().text60)));
    l->addWidget(note);
    l->addStretch(1);
    return col;
}

QWidget* BillDesignerPage::linesColumn() {
    auto* col = new QWidget(this);
    auto* l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("LINE CONTENT"), m_theme, col), 1);
    head->addWidget(heading(QStringLiteral("STYLE"), m_theme, col));
    head->addSpacing(110);
    head->addWidget(heading(QStringLiteral("SHOW"), m_theme, col));
    head->addSpacing(8);
    l->addLayout(head);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("templateLines"));
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 12, 0);
    rows->setSpacing(4);
    // Sized before the rows are built because lineRow(i) fills m_rows[i] in place; redraw walks
    // m_rows with the same index into m_edited.lines.
    m_rows.resize(m_edited.lines.size());
    for (int i = 0; i < m_edited.lines.size(); ++i)
        rows->addWidget(lineRow(i));
    rows->addStretch(1);
    auto* scroll = new QScrollArea(col);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    l->addWidget(scroll, 1);
    return col;
}

// Each slot captures the index i and reads m_edited.lines[i] when it fires. Object names end in
// the line key, such as label-items or bold-grand_total.
QWidget* BillDesignerPage::lineRow(int i) {
    const TemplateLine& d = m_edited.lines[i];
    const QString k = d.key;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("row-") + k);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    auto* label = new QLineEdit(d.label, box);
    label->setObjectName(QStringLiteral("label-") + k);
    connect(label, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        m_edited.lines[i].label = t;
        redraw();
    });
    row->addWidget(label, 2);
    // Lines with their own text get an editor for it; the others show their key in angle brackets,
    // in a grey monospaced label.
    if (d.hasOwnText) {
        auto* text = new QLineEdit(d.text, box);
        text->setObjectName(QStringLiteral("text-") + k);
        text->setPlaceholderText(QStringLiteral("printed text"));
        connect(text, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            m_edited.lines[i].text = t;
            redraw();
        });
        row->addWidget(text, 3);
    } else {
        auto* key = new QLabel(QStringLiteral("<") + k + QStringLiteral(">"), box);
        key->setTextFormat(Qt::PlainText); // "<table>" is a key, not markup
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setStyleHint(QFont::Monospace);
        key->setFont(mono);
        key->setStyleSheet(
            QStringLiteral("color: %1; padding-left: 10px;").arg(hex(m_theme.palette().text60)));
        row->addWidget(key, 3);
    }
    // Each toggle joins the row as it is made, so the order bold, large, align fixes the column
    // order under STYLE.
    const auto toggle = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(name + QLatin1Char('-') + k);
        b->setProperty("toggle", true);
        b->setFixedSize(44, 44);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    Row& r = m_rows[i];
    r.box = box;
    r.bold = toggle(QStringLiteral("B"), QStringLiteral("bold"));
    r.bold->setToolTip(QStringLiteral("Bold"));
    connect(r.bold, &QPushButton::clicked, this, [this, i] {
        m_edited.lines[i].bold = !m_edited.lines[i].bold;
        redraw();
    });
    r.large = toggle(QStringLiteral("A"), QStringLiteral("large"));
    connect(r.large, &QPushButton::clicked, this, [this, i] {
        m_edited.lines[i].large = !m_edited.lines[i].large;
        redraw();
    });
    if (d.standsAlone()) {
        r.align = toggle(alignGlyph(d.align), QStringLiteral("align"));
        r.align->setToolTip(QStringLiteral("Align: left → center → right"));
        connect(r.align, &QPushButton::clicked, this, [this, i] {
            m_edited.lines[i].align = nextAlign(m_edited.lines[i].align);
            redraw();
        });
    } else {
        // Stands in for the align button: 44 pixels of button plus 6 of row spacing make 50, so
        // the show column still lines up.
        row->addSpacing(50);
    }
    row->addSpacing(14);
    // Required lines leave r.shown null; redraw reads only the line's shown value, never this
    // widget.
    if (required(k)) {
        auto* lock = new QLabel(QStringLiteral("🔒"), box);
        lock->setObjectName(QStringLiteral("lock-") + k);
        lock->setToolTip(QStringLiteral("Required line, cannot be hidden"));
        lock->setFixedSize(44, 44);
        lock->setAlignment(Qt::AlignCenter);
        lock->setStyleSheet(QStringLiteral("font-size: 20px;"));
        row->addWidget(lock);
    } else {
        r.shown = new TouchCheck(box);
        r.shown->setObjectName(QStringLiteral("show-") + k);
        r.shown->setFixedSize(44, 44);
        // The initial state is set before connect, so building a row triggers no redraw while the
        // later rows are still missing.
        r.shown->setChecked(d.shown);
        connect(r.shown, &QCheckBox::toggled, this, [this, i](bool on) {
            m_edited.lines[i].shown = on;
            redraw();
        });
        row->addWidget(r.shown);
    }
    return box;
}

// Runs after every edit. It rebuilds the whole preview from m_edited and brings each row's
// controls in line with its line.
void BillDesignerPage::redraw() {
    // False gives the normal characters per line for the paper; the large-text tip uses the count
    // for double height.
    const int columns = columnsFor(m_edited.paper, false);
    m_hint->setText(QStringLiteral("%1 chars / line").arg(columns));
    m_feed->setText(QString::number(m_edited.feedLines));
    m_entry->setText(QStringLiteral("Sales invoice (") + m_edited.paper + QLatin1Char(')'));
    const QString largeTip =
        QStringLiteral("Double height (fits only %1 chars)").arg(columnsFor(m_edited.paper, true));
    for (int i = 0; i < m_rows.size(); ++i) {
        const TemplateLine& d = m_edited.lines[i];
        Row& r = m_rows[i];
        // Returns early when the property already matches. Otherwise unpolish and polish make Qt
        // re-apply the [on="true"] rule, which a property change alone does not do.
        const auto light = [](QPushButton* b, bool on) {
            if (b->property("on").toBool() == on)
                return;
            b->setProperty("on", on);
            b->style()->unpolish(b);
            b->style()->polish(b);
        };
        light(r.bold, d.bold);
        light(r.large, d.large);
        r.large->setToolTip(largeTip);
        if (r.align) {
            r.align->setText(alignGlyph(d.align));
            // Lit for any value but trai, so centred and right-aligned lines stand out.
            light(r.align, d.align != QLatin1String("trai"));
        }
        // A hidden line stays editable, dimmed.
        if (!d.shown) {
            // The opacity effect is made once and kept while the line stays hidden;
            // setGraphicsEffect(nullptr) deletes it when the line is shown again.
            if (!r.box->graphicsEffect()) {
                auto* dim = new QGraphicsOpacityEffect(r.box);
                dim->setOpacity(0.45);
                r.box->setGraphicsEffect(dim);
            }
        } else if (r.box->graphicsEffect()) {
            r.box->setGraphicsEffect(nullptr);
        }
    }
    // The preview lays out sample items from bill_designer, not a real order, with the values
    // given to the page.
    m_preview->setBill(layOutBill(m_edited, m_values, bill_designer::sampleItems()), columns,
                       m_edited.fontSize, m_edited.feedLines);
}

// Does nothing without a TestPrint callback; otherwise hands it copy() of the current, unsaved
// edits.
void BillDesignerPage::printTest() {
    if (m_testPrint) [[maybe_unused]]
        auto t = m_testPrint(m_edited.copy());
}

// Returns std::nullopt when showPage gives no answer; otherwise returns what the Save button
// stored in saved.
QCoro::Task<std::optional<BillTemplate>>
showBillDesigner(QWidget* context, QHash<QString, QString> values, BillTemplate billTemplate,
                 BillDesignerPage::TestPrint testPrint, const Theme& theme) {
    auto* page = new BillDesignerPage(billTemplate, std::move(values), std::move(testPrint), theme);
    auto* test = frameButton(
        QStringLiteral("Print test"), [page] { page->printTest(); }, theme, QColor(0xFF1877F2));
    test->setProperty("role", QStringLiteral("designerPrintTest"));
    // The page is gone when the answer arrives: Save keeps its copy here.
    auto saved = std::make_shared<std::optional<BillTemplate>>();
    auto* save = frameButton(
        QStringLiteral("Save"),
        [page, saved] {
            *saved = page->edited().copy();
            // saved is filled before leave(page, true), so it holds the template when showPage
            // answers.
            FullScreenPage::leave(page, true);
        },
        theme);
    save->setProperty("role", QStringLiteral("designerSave"));
    auto* frame =
        new PageFrame(QStringLiteral("Design invoice template"), {test, save}, page, theme);
    const auto answer = co_await showPage(frame, context);
    if (!answer)
        co_return std::nullopt;
    co_return *saved;
}

} // namespace kivora
