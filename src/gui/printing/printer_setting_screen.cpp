/*
 * Builds the printer setting page: a stack whose first page reads "Loading…" and whose second
 * holds two tabs, the bill printer with a live sample receipt and the table of kitchen printers.
 * load reads the bill settings, kitchen printers and product map into m_bill, m_kitchen and
 * m_productMap, fills both tabs, and switches the stack to them. The controls, row switches and
 * dialogs then edit those members in place, and only save writes the bill and kitchen list back.
 * Messages go through a PageNotice laid over the page. openPrinterSetting wraps the screen in a
 * page frame whose Save button calls save, and starts load before the page shows.
 */
#include "printer_setting_screen.h"

#include "kitchen_printer_dialog.h"
#include "page_notice.h"
#include "receipt_sample.h"
#include "shell/page_frame.h"
#include "shell/theme.h"
#include "touch_check.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {
// Four seconds for the saved message, one more than the notice's default.
constexpr int kSavedMs = 4000;

QString hex(const QColor& c) {
    // Alpha is kept, so translucent palette colours stay translucent in the style sheets.
    return c.name(QColor::HexArgb);
}

QLabel* formLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 16px;"));
    return l;
}

// The "On" switch of a kitchen printer: a filled box with a tick and "On", or an empty outlined
// box and a dimmed "Off", so the two read apart at a glance and without colour.
class OnSwitch : public TouchCheck {
public:
    // The text follows the checked state from the start and on every toggle; paintEvent draws the
    // box itself and uses that text as the label.
    OnSwitch(bool on, const Theme& theme) : m_theme(theme) {
        setChecked(on);
        setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
        connect(this, &QCheckBox::toggled, this, [this](bool checked) {
            setText(checked ? QStringLiteral("On") : QStringLiteral("Off"));
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Palette& colours = m_theme.palette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 24-pixel box, 2 pixels from the left and centred: in the 44-pixel cell its top is at
        // 10.
        const QRectF box(2, (height() - 24) / 2.0, 24, 24);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours.accent);
            p.drawRoundedRect(box, 5, 5);
            p.setPen(
                QPen(Theme::textOn(colours.accent), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            // The tick runs from the left middle down to a low point and up to the top right, all
            // inside the box.
            tick.moveTo(box.left() + 6, box.center().y() + 0.5);
            tick.lineTo(box.left() + 10.5, box.center().y() + 5);
            tick.lineTo(box.right() - 5.5, box.top() + 7);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(colours.text70, 2));
            p.setBrush(colours.inputBackground);
            // Inset by 1 pixel so the 2-pixel outline stays within the same 24 pixels as the
            // filled box.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        }
        if (hasFocus()) {
            p.setPen(QPen(colours.accent, 2, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            // The focus ring sits 2 pixels outside the box, so it never covers the tick.
            p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 7, 7);
        }
        QFont f = font();
        f.setPixelSize(15);
        f.setBold(isChecked());
        p.setFont(f);
        p.setPen(isChecked() ? colours.text : colours.text60);
        // The label starts 8 pixels right of the box and takes the rest of the width.
        p.drawText(QRectF(box.right() + 8, 0, width() - box.right() - 8, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    const Theme& m_theme;
};
} // namespace

// The notice is a child of the screen but not in its layout, so it floats over the page.
PrinterSettingScreen::PrinterSettingScreen(Deps deps, const Theme& theme, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_theme(theme), m_stack(new QStackedWidget(this)),
      m_notice(new PageNotice(theme, this)) {
    setObjectName(QStringLiteral("printerSettingScreen"));
    const Palette& colours = theme.palette();
    // Placeholders: %1 line, %2 panel, %3 tile, %4 text, %5 accent, %6 text on the accent, %7
    // input background, %8 secondary text.
    setStyleSheet(
        QStringLiteral(
            "QTabWidget::pane { border: 1px solid %1; border-radius: 10px; background: %2; }"
            "QTabBar::tab { background: %3; color: %4; min-height: 44px; padding: 0 28px;"
            " font-size: 16px; border-top-left-radius: 10px; border-top-right-radius: 10px;"
            " margin-right: 4px; }"
            "QTabBar::tab:selected { background: %5; color: %6; font-weight: 700; }"
            "QComboBox { min-height: 44px; font-size: 17px; padding: 0 12px; background: %7;"
            " color: %4; border: 1px solid %1; border-radius: 10px; }"
            "QComboBox QAbstractItemView { background: %2; color: %4; }"
            "QRadioButton, QCheckBox { color: %4; font-size: 16px; min-height: 44px; }"
            "QRadioButton::indicator, QCheckBox::indicator { width: 24px; height: 24px; }"
            // A filled box for "on": the style's own tick takes the text colour and vanishes
            // on the light box of the dark palette.
            "QCheckBox::indicator { width: 20px; height: 20px; border: 2px solid %8;"
            " border-radius: 5px; background: %7; }"
            "QCheckBox::indicator:checked { border-color: %5; background: %5; }"
            "QRadioButton::indicator { width: 22px; height: 22px; border: 2px solid %8;"
            " border-radius: 13px; background: %7; }"
            "QRadioButton::indicator:checked { border: 7px solid %5; background: %6; width: 12px;"
            " height: 12px; }"
            "QTableWidget { background: %2; color: %4; border: none; font-size: 16px;"
            " gridline-color: %1; }"
            "QHeaderView::section { background: %3; color: %8; border: none; padding: 8px;"
            " font-weight: 700; }")
            .arg(hex(colours.line), hex(colours.panel), hex(colours.tile), hex(colours.text),
                 hex(colours.accent), hex(Theme::textOn(colours.accent)),
                 hex(colours.inputBackground), hex(colours.text70)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    // Page 0 of the stack is this loading label and page 1 the tabs; load switches to 1 once the
    // settings are read.
    auto* loading = new QLabel(QStringLiteral("Loading…"), m_stack);
    loading->setObjectName(QStringLiteral("printerLoading"));
    loading->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(loading);
    auto* tabs = new QTabWidget(m_stack);
    tabs->setObjectName(QStringLiteral("printerTabs"));
    // Both tab builders set the member widgets that showBill and showKitchen fill, so they must
    // run before load.
    tabs->addTab(billTab(), QStringLiteral("Print bill"));
    tabs->addTab(kitchenTab(), QStringLiteral("Bar/kitchen Printer"));
    m_stack->addWidget(tabs);
    layout->addWidget(m_stack, 1);
}

QWidget* PrinterSettingScreen::billTab() {
    auto* tab = new QWidget;
    auto* columns = new QHBoxLayout(tab);
    columns->setContentsMargins(20, 16, 20, 16);
    columns->setSpacing(24);
    auto* form = new QGridLayout;
    form->setVerticalSpacing(10);
    form->setHorizontalSpacing(16);
    m_paper = new QComboBox(tab);
    m_paper->setObjectName(QStringLiteral("billPaper"));
    m_paper->addItems({QStringLiteral("K80"), QStringLiteral("K58"), QStringLiteral("A4")});
    // Connected after addItems, so filling the list fires nothing. Later changes write the paper
    // into m_bill and lay the sample out again at that paper's width.
    connect(m_paper, &QComboBox::currentTextChanged, this, [this](const QString& paper) {
        m_bill.insert(QStringLiteral("paper"), paper);
        showSample();
    });
    m_ip = new QLineEdit(tab);
    m_ip->setObjectName(QStringLiteral("billIp"));
    m_ip->setPlaceholderText(QStringLiteral("vd 192.168.2.100"));
    // Starts at 9100; showBill replaces it with the stored port, or 9100 again.
    m_port = new QLineEdit(QStringLiteral("9100"), tab);
    m_port->setObjectName(QStringLiteral("billPort"));
    m_port->setPlaceholderText(QStringLiteral("9100"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_percent = new QRadioButton(QStringLiteral("Display %"), tab);
    m_percent->setObjectName(QStringLiteral("discountPercent"));
    m_amount = new QRadioButton(QStringLiteral("Display amount"), tab);
    m_amount->setObjectName(QStringLiteral("discountAmount"));
    // Makes the two radios exclusive.
    auto* styles = new QButtonGroup(tab);
    styles->addButton(m_percent);
    styles->addButton(m_amount);
    // clicked fires on a user tap only, not on the setChecked in showBill, so loading leaves
    // m_bill's discount as stored.
    connect(m_percent, &QRadioButton::clicked, this,
            [this] { m_bill.insert(QStringLiteral("discount"), QStringLiteral("percent")); });
    connect(m_amount, &QRadioButton::clicked, this,
            [this] { m_bill.insert(QStringLiteral("discount"), QStringLiteral("amount")); });
    auto* test = new QPushButton(QStringLiteral("Test print"), tab);
    test->setObjectName(QStringLiteral("testPrint"));
    // The task is not kept; testBill checks that the screen still exists before it shows a
    // message.
    connect(test, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = testBill(); });

    form->addWidget(formLabel(QStringLiteral("Paper size"), tab), 0, 0);
    form->addWidget(m_paper, 0, 1);
    form->addWidget(formLabel(QStringLiteral("Bill printer IP"), tab), 1, 0);
    form->addWidget(m_ip, 1, 1);
    form->addWidget(formLabel(QStringLiteral("Port"), tab), 2, 0);
    form->addWidget(m_port, 2, 1);
    form->addWidget(formLabel(QStringLiteral("Discount display style"), tab), 3, 0, Qt::AlignTop);
    auto* radios = new QVBoxLayout;
    radios->setSpacing(0);
    radios->addWidget(m_percent);
    radios->addWidget(m_amount);
    form->addLayout(radios, 3, 1);
    form->addWidget(test, 4, 1, Qt::AlignLeft);
    form->setRowStretch(5, 1);
    form->setColumnStretch(1, 1);
    columns->addLayout(form, 1);

    auto* right = new QVBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Sample bill — as the printer prints it"), tab);
    caption->setStyleSheet(
        QStringLiteral("font-size: 14px; color: %1;").arg(hex(m_theme.palette().text70)));
    right->addWidget(caption);
    // No parent here: the scroll area takes the sample with setWidget.
    m_sample = new ReceiptSample;
    m_sample->setObjectName(QStringLiteral("billSample"));
    auto* scroll = new QScrollArea(tab);
    scroll->setWidget(m_sample);
    // Not resized by the scroll area: the sample keeps the size adjustSize gives it and scrolls
    // when taller than the view.
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    right->addWidget(scroll, 1);
    columns->addLayout(right, 1);
    return tab;
}

QWidget* PrinterSettingScreen::kitchenTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Kitchen / bar printers"), tab);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    head->addWidget(title, 1);
    m_pull = new QPushButton(QStringLiteral("Pull from web"), tab);
    m_pull->setObjectName(QStringLiteral("pullFromWeb"));
    connect(m_pull, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = pullFromWeb(); });
    head->addWidget(m_pull);
    auto* add = new QPushButton(QStringLiteral("Add printer"), tab);
    add->setObjectName(QStringLiteral("addPrinter"));
    // Row -1 makes editPrinter open a blank printer and append it.
    connect(add, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = editPrinter(-1); });
    head->addWidget(add);
    layout->addLayout(head);

    m_mapStrip = new QLabel(tab);
    m_mapStrip->setObjectName(QStringLiteral("productMapStrip"));
    m_mapStrip->setWordWrap(true);
    layout->addWidget(m_mapStrip);
    auto* note = new QLabel(
        QStringLiteral("Separate kitchen/bar printing applies to LAN printing only (ESC/POS port "
                       "9100)."),
        tab);
    note->setWordWrap(true);
    note->setStyleSheet(
        QStringLiteral("font-size: 14px; color: %1;").arg(hex(m_theme.palette().text70)));
    layout->addWidget(note);

    // Six columns: the on switch, four text columns, and the edit and delete buttons.
    m_table = new QTableWidget(0, 6, tab);
    m_table->setObjectName(QStringLiteral("kitchenPrinters"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("On"), QStringLiteral("Printer name"),
                                        QStringLiteral("IP"), QStringLiteral("Port"),
                                        QStringLiteral("Product group"), QString()});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(56);
    // Cells are read-only; printers change only through the dialog, the switch and the delete
    // button.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    QHeaderView* h = m_table->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::ResizeToContents);
    h->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(m_table, 1);
    m_empty = new QLabel(QStringLiteral("No kitchen printer yet — press \"Add printer\"."), tab);
    m_empty->setObjectName(QStringLiteral("noKitchenPrinter"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(
        QStringLiteral("font-size: 16px; color: %1;").arg(hex(m_theme.palette().text60)));
    // The table and this label share the space; showKitchen shows exactly one of them.
    layout->addWidget(m_empty, 1);
    return tab;
}

// Calling it again, as pullFromWeb does, replaces any unsaved edits with what is stored.
QCoro::Task<> PrinterSettingScreen::load() {
    QPointer<PrinterSettingScreen> self(this);
    PrinterConfig config(m_deps.db);
    const QJsonObject bill = co_await config.loadBill();
    const QList<KitchenPrinter> kitchen = co_await config.loadKitchen();
    const QMap<QString, QString> map = co_await config.loadProductMap();
    // One check after all three reads: if the screen is gone, nothing is touched.
    if (!self)
        co_return;
    m_bill = bill;
    m_kitchen = kitchen;
    m_productMap = map;
    showBill();
    showKitchen();
    m_stack->setCurrentIndex(1);
}

void PrinterSettingScreen::showBill() {
    m_ip->setText(m_bill.value(QStringLiteral("ip")).toString());
    // A missing or non-numeric port shows 9100.
    m_port->setText(QString::number(m_bill.value(QStringLiteral("port")).toInt(9100)));
    const QString paper = m_bill.value(QStringLiteral("paper")).toString(QStringLiteral("K80"));
    // A paper name not in the list gives findText -1, clamped to 0, so K80 shows. If the index
    // changes, the paper handler writes the shown name back into m_bill.
    m_paper->setCurrentIndex(std::max(0, m_paper->findText(paper)));
    // Anything but "percent", a missing key included, selects the amount style.
    const bool percent =
        m_bill.value(QStringLiteral("discount")).toString() == QLatin1String("percent");
    (percent ? m_percent : m_amount)->setChecked(true);
    showSample();
}

void PrinterSettingScreen::showSample() {
    // The sample may not exist yet; without it there is nothing to draw.
    if (!m_sample)
        return;
    // The test bill carries the current time from the deps and is laid out in the column count of
    // the chosen paper.
    m_sample->setJob(printer_setup::testBill(m_deps.now()),
                     printer_setup::paperColumns(m_paper->currentText()));
    // The scroll area does not resize its widget, so the sample is sized to its own hint here.
    m_sample->adjustSize();
}

void PrinterSettingScreen::showKitchen() {
    const Palette& colours = m_theme.palette();
    // The strip tells whether per-product mapping exists; with it, the count of mapped products is
    // shown, e.g. "12 products are mapped".
    if (m_productMap.isEmpty())
        m_mapStrip->setText(
            QStringLiteral("⚠  No product is mapped to a printer. Use web ▸ KITCHEN PRINT to map "
                           "them, then press \"Pull from web\". For now products are routed by "
                           "the groups below."));
    else
        m_mapStrip->setText(QStringLiteral("✓  %1 products are mapped to a printer individually "
                                           "(this wins over Group). Groups only apply to "
                                           "unmapped products.")
                                .arg(m_productMap.size()));
    // The border tone differs between the unmapped and mapped cases; the text and fill stay the
    // palette's.
    const QColor tone =
        m_productMap.isEmpty() ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x22, 0xC5, 0x5E);
    m_mapStrip->setStyleSheet(QStringLiteral("QLabel#productMapStrip { color: %1; background: %2;"
                                             " border: 1px solid %3; border-radius: 10px;"
                                             " padding: 10px 14px; font-size: 15px; }")
                                  .arg(hex(colours.text), hex(colours.tile), tone.name()));

    // Redrawn whole on each call: the row count follows m_kitchen, and every cell widget and item
    // is replaced.
    m_table->setRowCount(int(m_kitchen.size()));
    for (int row = 0; row < m_kitchen.size(); ++row) {
        const KitchenPrinter& p = m_kitchen[row];
        auto* on = new OnSwitch(p.enabled, m_theme);
        on->setObjectName(QStringLiteral("printerOn-%1").arg(row));
        on->setFixedSize(72, 44);
        // Writes straight into m_kitchen; nothing is stored until Save. The index check covers a
        // list that shrank since this row was drawn.
        connect(on, &QCheckBox::toggled, this, [this, row](bool checked) {
            if (row < m_kitchen.size())
                m_kitchen[row].enabled = checked;
        });
        auto* onCell = new QWidget;
        auto* onLayout = new QHBoxLayout(onCell);
        onLayout->setContentsMargins(12, 0, 12, 0);
        onLayout->addWidget(on);
        m_table->setCellWidget(row, 0, onCell);
        // Columns 1 to 4; groups are joined with ", ", so {"DRINK", "BAR"} reads "DRINK, BAR".
        const QStringList texts{p.name, p.ip, QString::number(p.port),
                                p.cats.join(QStringLiteral(", "))};
        for (int c = 0; c < texts.size(); ++c)
            m_table->setItem(row, c + 1, new QTableWidgetItem(texts[c]));
        auto* actions = new QWidget;
        auto* a = new QHBoxLayout(actions);
        a->setContentsMargins(4, 4, 4, 4);
        auto* edit = new QPushButton(QStringLiteral("✎"));
        edit->setObjectName(QStringLiteral("printerEdit-%1").arg(row));
        edit->setToolTip(QStringLiteral("Edit printer"));
        auto* del = new QPushButton(QStringLiteral("🗑"));
        del->setObjectName(QStringLiteral("printerDelete-%1").arg(row));
        del->setToolTip(QStringLiteral("Delete printer"));
        for (QPushButton* btn : {edit, del}) {
            btn->setFixedSize(48, 44);
            btn->setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 0; }"));
            a->addWidget(btn);
        }
        connect(edit, &QPushButton::clicked, this,
                [this, row] { [[maybe_unused]] auto t = editPrinter(row); });
        // Removes the printer from m_kitchen only; the stored list changes on the next Save.
        connect(del, &QPushButton::clicked, this, [this, row] {
            if (row < m_kitchen.size())
                m_kitchen.removeAt(row);
            // Drawn again after this tap: the button tapped is among the rows replaced.
            QMetaObject::invokeMethod(
                this, [this] { showKitchen(); }, Qt::QueuedConnection);
        });
        m_table->setCellWidget(row, 5, actions);
    }
    m_table->setVisible(!m_kitchen.isEmpty());
    m_empty->setVisible(m_kitchen.isEmpty());
}

void PrinterSettingScreen::say(const QString& text, int ms) {
    m_notice->say(text, ms);
}

QCoro::Task<> PrinterSettingScreen::save() {
    QPointer<PrinterSettingScreen> self(this);
    // billWith checks the typed port. On failure the notice shows the reason, and neither the bill
    // nor the kitchen printers are written.
    const auto bill = printer_setup::billWith(m_bill, m_ip->text(), m_port->text());
    if (!bill) {
        say(printer_setup::kBadPort);
        co_return;
    }
    // m_bill takes the typed address and port only once they pass.
    m_bill = *bill;
    PrinterConfig config(m_deps.db);
    // The bill is written first, then the kitchen list, one after the other.
    co_await config.saveBill(m_bill);
    co_await config.saveKitchen(m_kitchen);
    // Both writes finish even if the screen closes; only the message needs the screen.
    if (self)
        say(QStringLiteral("Printer setup saved"), kSavedMs);
}

QCoro::Task<> PrinterSettingScreen::testBill() {
    QPointer<PrinterSettingScreen> self(this);
    // The bytes sent are the ones drawn: the sample is laid out again with this print's time.
    showSample();
    // The typed address and port are used as they stand, not the stored ones; the returned text is
    // shown as the outcome.
    const QString message =
        co_await printer_setup::testPrint(m_ip->text(), m_port->text(), m_sample->job());
    if (self)
        say(message);
}

QCoro::Task<> PrinterSettingScreen::pullFromWeb() {
    // A second tap while pulling, or a missing API client, does nothing.
    if (m_pulling || !m_deps.api)
        co_return;
    QPointer<PrinterSettingScreen> self(this);
    m_pulling = true;
    // The button stays disabled, reading "Pulling…", until the pull and any reload end.
    m_pull->setEnabled(false);
    m_pull->setText(QStringLiteral("⟳  Pulling…"));
    const auto out = co_await printer_setup::pullFromWeb(m_deps.db, *m_deps.api, m_deps.pickStore,
                                                         m_deps.serverAddress);
    if (!self)
        co_return;
    // The screen is reloaded only when the pull's outcome asks for it.
    if (out.reload)
        co_await load();
    // load checks too, but after it returns the screen may be gone before the button is restored.
    if (!self)
        co_return;
    m_pulling = false;
    m_pull->setEnabled(true);
    m_pull->setText(QStringLiteral("Pull from web"));
    say(out.message);
}

QCoro::Task<> PrinterSettingScreen::editPrinter(int row) {
    QPointer<PrinterSettingScreen> self(this);
    // A negative or out-of-range row opens a blank printer to be appended.
    const bool isNew = row < 0 || row >= m_kitchen.size();
    const KitchenPrinter old = isNew ? KitchenPrinter{} : m_kitchen[row];
    // The groups offered on the chips come from the deps.
    const auto edited = co_await askKitchenPrinter(this, old, isNew, m_deps.groups, m_theme);
    if (!self || !edited)
        co_return;
    // Checked again after the dialog: a delete in the meantime can shrink the list, and then the
    // edit is dropped.
    if (isNew)
        m_kitchen.append(*edited);
    else if (row < m_kitchen.size())
        m_kitchen[row] = *edited;
    // The table is redrawn after an append as well, so the new row shows.
    showKitchen();
}

QCoro::Task<> openPrinterSetting(QWidget* context, PrinterSettingScreen::Deps deps,
                                 const Theme& theme) {
    auto* screen = new PrinterSettingScreen(std::move(deps), theme);
    // The button holds the raw screen pointer; its save task is not kept.
    auto* save = frameButton(
        QStringLiteral("Save"), [screen] { [[maybe_unused]] auto t = screen->save(); }, theme,
        QColor(0xFF15803D));
    save->setProperty("role", QStringLiteral("printerSave"));
    auto* frame = new PageFrame(QStringLiteral("Printer Setting"), {save}, screen, theme);
    // Loading starts before the page shows; the stack displays "Loading…" until it finishes and
    // switches to the tabs.
    [[maybe_unused]] auto loading = screen->load();
    co_await showPage(frame, context);
}

} // namespace kivora
