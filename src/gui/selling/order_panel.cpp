/*
 * OrderPanel is the fixed-width side panel that shows the current table's order and its actions.
 * The constructor only builds and wires widgets. Line taps, customer removal and the discount,
 * note, surcharge and VAT buttons call straight into SellingCore. The theme, settings, pay,
 * kitchen, print, delete, split and quick-access clicks are re-emitted as the panel's own signals.
 * refresh reads everything back from the core's state, bill figures and print states. It touches
 * stylesheets and summary labels only when they change, so calling it after every edit costs
 * little. selectedLine relies on the table refresh last drew.
 */
#include "order_panel.h"

#include "order_lines_view.h"
#include "selling/order_views.h"
#include "selling/selling_core.h"
#include "shell/session.h"
#include "shell/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {
// The colour follows the print state: printing uses the accent, ok and error use fixed colours,
// and idle keeps the button's own colour. Kitchen and Print therefore return to orange and blue
// once idle.
QColor stateColour(PrintBtnState s, const QColor& own, const Palette& colours) {
    switch (s) {
    case PrintBtnState::printing:
        return colours.accent;
    case PrintBtnState::ok:
        return QColor::fromRgba(FixedColours::printed);
    case PrintBtnState::error:
        return QColor::fromRgba(FixedColours::failed);
    case PrintBtnState::idle:
        break;
    }
    return own;
}
// Text colour comes from Theme::textOn for the background. When disabled, the background stays and
// the text turns into a half-transparent white or dark variant, so only the label dims. px
// defaults to 16.
QString filled(const QColor& c, int px = 16) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                          " border-radius: 10px; font-size: %3px; font-weight: 700;"
                          " padding: 6px 4px; min-height: 40px; }"
                          "QPushButton:disabled { background: %1; color: %4; }")
        .arg(c.name(), Theme::textOn(c).name())
        .arg(px)
        .arg(Theme::textOn(c) == QColor(Qt::white) ? QStringLiteral("#88FFFFFF")
                                                   : QStringLiteral("#881E293B"));
}
// Restyling re-polishes the widget: only when the style really changes.
void restyle(QWidget* w, const QString& style) {
    // Comparing the whole string means the identical filled(red, 14) built on every refresh
    // triggers a re-polish only the first time.
    if (w->styleSheet() != style)
        w->setStyleSheet(style);
}
} // namespace

OrderPanel::OrderPanel(SellingCore& core, const Session& session, const Theme& theme,
                       QWidget* parent)
    : QWidget(parent), m_core(core), m_session(session), m_theme(theme) {
    // The object name matches the QWidget#orderPanel selector below, so the background applies to
    // the panel and not to its child widgets. A plain QWidget paints a stylesheet background only
    // with WA_StyledBackground set.
    setObjectName(QStringLiteral("orderPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(kWidth);
    const Palette& colours = theme.palette();
    setStyleSheet(
        QStringLiteral("QWidget#orderPanel { background: %1; }").arg(colours.panel.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    auto* head = new QHBoxLayout;
    auto* brand = new QLabel(QStringLiteral("▣  KIVORA POS"), this);
    brand->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 800; color: %1;").arg(colours.accent.name()));
    head->addWidget(brand, 1);
    // The theme button shows a moon while the palette is light and a sun otherwise. Its tooltip
    // names the current palette.
    m_themeButton = button(colours.light ? QStringLiteral("☾") : QStringLiteral("☀"),
                           QStringLiteral("themeButton"), this);
    m_themeButton->setToolTip(QStringLiteral("Switch theme — now: ") + colours.name);
    m_settings = button(QStringLiteral("⚙"), QStringLiteral("settingsButton"), this);
    m_settings->setToolTip(QStringLiteral("Settings menu"));
    for (QPushButton* x : {m_themeButton, m_settings}) {
        x->setFixedSize(44, 40);
        x->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 20px; }"));
        head->addWidget(x);
    }
    // Theme and settings clicks are passed on as the panel's own signals; the panel itself does
    // nothing with them.
    connect(m_themeButton, &QPushButton::clicked, this, &OrderPanel::themeClicked);
    connect(m_settings, &QPushButton::clicked, this, &OrderPanel::settingsClicked);
    layout->addLayout(head);

    auto* tableRow = new QHBoxLayout;
    auto* tableCol = new QVBoxLayout;
    m_table = new QLabel(this);
    m_table->setObjectName(QStringLiteral("orderTable"));
    m_table->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    m_customer = new QLabel(this);
    m_customer->setObjectName(QStringLiteral("orderCustomer"));
    m_customer->setTextFormat(Qt::PlainText); // a guest's web order may name the customer
    m_customer->setStyleSheet(
        QStringLiteral("color: %1;").arg(colours.text60.name(QColor::HexArgb)));
    // The party size sits beside the table name: what a cashier checks before the bill.
    m_guests = new QLabel(this);
    m_guests->setObjectName(QStringLiteral("orderGuests"));
    // The guest badge is styled as a rounded pill in tile colours. refresh hides it when there is
    // no guest count to show.
    m_guests->setStyleSheet(
        QStringLiteral("QLabel#orderGuests { background: %1; color: %2;"
                       " border: 1px solid %3; border-radius: 9px;"
                       " padding: 1px 8px; font-size: 13px;"
                       " font-weight: 600; }")
            .arg(colours.tile.name(), colours.text.name(), colours.tileOutline.name()));
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(m_table);
    nameRow->addWidget(m_guests, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    tableCol->addLayout(nameRow);
    tableCol->addWidget(m_customer);
    tableRow->addLayout(tableCol, 1);
    m_removeCustomer = button(QStringLiteral("✕"), QStringLiteral("removeCustomer"), this);
    m_removeCustomer->setToolTip(QStringLiteral("Remove the customer from this table"));
    m_removeCustomer->setFixedSize(40, 40);
    m_removeCustomer->setStyleSheet(QStringLiteral("QPushButton { padding: 0; }"));
    // Removing the customer goes straight to the core. The button's visibility is set by refresh
    // from whether a named customer exists.
    connect(m_removeCustomer, &QPushButton::clicked, this,
            [this] { m_core.edits.removeCustomer(); });
    tableRow->addWidget(m_removeCustomer);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("orderTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 800;"));
    tableRow->addWidget(m_total);
    layout->addLayout(tableRow);

    auto* codeRow = new QHBoxLayout;
    m_code = new QLabel(this);
    m_code->setObjectName(QStringLiteral("orderCode"));
    m_code->setTextFormat(Qt::PlainText); // codes of other tills come through the server
    m_code->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(colours.text60.name(QColor::HexArgb)));
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(new QLabel(QStringLiteral("Discount "), this));
    m_discount = button(QString(), QStringLiteral("discountButton"), this);
    m_discount->setFixedHeight(36);
    m_discount->setStyleSheet(QStringLiteral("QPushButton { padding: 0 12px; }"));
    // The task from editDiscount is held only in a local and not awaited here. The panel shows the
    // result on the next refresh.
    connect(m_discount, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.edits.editDiscount(); });
    codeRow->addWidget(m_discount);
    layout->addLayout(codeRow);

    auto* staffRow = new QHBoxLayout;
    staffRow->addWidget(new QLabel(QStringLiteral("Staff"), this));
    m_staff = new QLabel(this);
    m_staff->setTextFormat(Qt::PlainText); // the name the server holds for the account
    m_staff->setAlignment(Qt::AlignRight);
    staffRow->addWidget(m_staff, 1);
    layout->addLayout(staffRow);

    // Page 0 is the "No items" label and page 1 is the list; refresh picks the page by whether the
    // order has lines.
    m_linesStack = new QStackedWidget(this);
    auto* empty = new QLabel(QStringLiteral("No items"), this);
    empty->setObjectName(QStringLiteral("noItems"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px;").arg(colours.text38.name(QColor::HexArgb)));
    m_lines = new QListView(this);
    m_lines->setObjectName(QStringLiteral("orderLines"));
    // The model and the delegate are parented to the list view, so they go away with it.
    m_model = new LinesModel(m_lines);
    m_delegate = new LineDelegate(theme, m_lines);
    m_lines->setModel(m_model);
    m_lines->setItemDelegate(m_delegate);
    // Uniform sizes match the delegate's fixed row height, so the view can skip measuring each
    // row.
    m_lines->setUniformItemSizes(true);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setMouseTracking(true);
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lines->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_linesStack->addWidget(empty);
    m_linesStack->addWidget(m_lines);
    layout->addWidget(m_linesStack, 1);
    connect(m_delegate, &LineDelegate::removeTapped, this,
            [this](int row) { [[maybe_unused]] auto t = m_core.lines.removeLine(row); });
    connect(m_delegate, &LineDelegate::qtyTapped, this, [this](int row, int delta) {
        [[maybe_unused]] auto t = m_core.lines.changeQty(row, delta);
    });
    // The tapped row becomes current first, so selectedLine reports it while editLine runs.
    connect(m_delegate, &LineDelegate::rowTapped, this, [this](int row) {
        m_lines->setCurrentIndex(m_model->index(row));
        [[maybe_unused]] auto t = m_core.lines.editLine(row);
    });

    auto* tools = new QHBoxLayout;
    m_note = button(QStringLiteral("Note"), QStringLiteral("noteButton"), this);
    m_surcharge = button(QStringLiteral("Surcharge"), QStringLiteral("surchargeButton"), this);
    m_vat = button(QStringLiteral("VAT"), QStringLiteral("vatButton"), this);
    for (QPushButton* t : {m_note, m_surcharge, m_vat}) {
        t->setFixedHeight(40);
        tools->addWidget(t);
    }
    // Note, surcharge and VAT each start an edit in the core. refresh highlights the button whose
    // value is set.
    connect(m_note, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.edits.editOrderNote(); });
    connect(m_surcharge, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.edits.editSurcharge(); });
    connect(m_vat, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.edits.editVat(); });
    layout->addLayout(tools);
    m_noteText = new QLabel(this);
    m_noteText->setObjectName(QStringLiteral("orderNote"));
    m_noteText->setTextFormat(Qt::PlainText); // notes are typed, and come from other tills
    m_noteText->setStyleSheet(
        QStringLiteral("font-style: italic; color: %1;").arg(colours.text70.name(QColor::HexArgb)));
    layout->addWidget(m_noteText);

    m_summary = new QGridLayout;
    m_summary->setVerticalSpacing(2);
    layout->addLayout(m_summary);

    auto* actions = new QGridLayout;
    actions->setSpacing(6);
    m_pay = button(QStringLiteral("PAY"), QStringLiteral("payButton"), this);
    m_kitchen = button(QStringLiteral("Kitch."), QStringLiteral("kitchenButton"), this);
    m_print = button(QStringLiteral("Print"), QStringLiteral("printButton"), this);
    m_delete = button(QStringLiteral("Delete"), QStringLiteral("deleteButton"), this);
    m_split = button(QStringLiteral("Split bill"), QStringLiteral("splitButton"), this);
    for (QPushButton* a : {m_pay, m_kitchen, m_print, m_delete})
        a->setMinimumHeight(54);
    m_split->setMinimumHeight(44);
    actions->addWidget(m_pay, 0, 0);
    actions->addWidget(m_kitchen, 0, 1);
    actions->addWidget(m_print, 0, 2);
    actions->addWidget(m_delete, 0, 3);
    actions->addWidget(m_split, 1, 0, 1, 4);
    layout->addLayout(actions);
    // The action buttons only re-emit their clicks; whatever listens to these signals decides what
    // they do.
    connect(m_pay, &QPushButton::clicked, this, &OrderPanel::payClicked);
    connect(m_kitchen, &QPushButton::clicked, this, &OrderPanel::kitchenClicked);
    connect(m_print, &QPushButton::clicked, this, &OrderPanel::printClicked);
    connect(m_delete, &QPushButton::clicked, this, &OrderPanel::deleteClicked);
    connect(m_split, &QPushButton::clicked, this, &OrderPanel::splitClicked);

    auto* quick = button(QStringLiteral("Quick access"), QStringLiteral("quickAccessButton"), this);
    quick->setMinimumHeight(48);
    connect(quick, &QPushButton::clicked, this, &OrderPanel::quickAccessClicked);
    layout->addWidget(quick);
}

QPushButton* OrderPanel::button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

int OrderPanel::selectedLine() const {
    // Until the panel has drawn the current table, its picked row belongs to the one before.
    if (m_shownTable != m_core.state.current())
        return -1;
    // With no current row, an invalid index gives -1, the same value as a table mismatch.
    const QModelIndex i = m_lines->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void OrderPanel::refresh(bool paying) {
    const Palette& colours = m_theme.palette();
    const SellingState& s = m_core.state;
    const TableOrder& o = s.peek();
    const BillFigures f = s.figures();
    // Everything shown comes from the core on each call; nothing about the order is cached in the
    // panel except m_shownTable.
    m_table->setText(QStringLiteral("Table %1").arg(s.current()));
    const auto guests = guestsText(o);
    m_guests->setText(guests.value_or(QString()));
    m_guests->setVisible(guests.has_value());
    // On a table change, the current row and selection are cleared before setLines. A row picked
    // on the old table is then never applied to the new one's lines. Updating m_shownTable here is
    // what lets selectedLine trust the row again.
    if (s.current() != m_shownTable) {
        m_shownTable = s.current();
        m_lines->setCurrentIndex(QModelIndex());
        m_lines->clearSelection();
    }
    const auto customer = namedCustomer(o);
    // A table without a named customer shows "Walk-in" and hides the remove-customer button.
    m_customer->setText(customer.value_or(QStringLiteral("Walk-in")));
    m_removeCustomer->setVisible(customer.has_value());
    m_total->setText(m2(f.total));
    m_code->setText(o.code.value_or(QStringLiteral("—")));
    // A missing discount counts as 0 and shows as "0%".
    m_discount->setText(m0(o.disc.value_or(0)) + QLatin1Char('%'));
    m_staff->setText(m_session.staffDisplayName());
    m_model->setLines(o.lines);
    m_linesStack->setCurrentIndex(o.lines.isEmpty() ? 0 : 1);

    // Each tool button is either filled with the accent or plain. Going through restyle, an
    // unchanged highlight costs nothing.
    const auto highlight = [&](QPushButton* t, bool on) {
        restyle(t, on ? QStringLiteral("QPushButton { background: %1; color: %2;"
                                       " border: none; padding: 4px 8px; min-height: 34px; }")
                            .arg(colours.accent.name(), Theme::textOn(colours.accent).name())
                      : QStringLiteral("QPushButton { padding: 4px 8px; min-height: 34px; }"));
    };
    // A note that exists but is empty counts as no note: the button is not highlighted and the
    // note line is hidden.
    const bool hasNote = o.note && !o.note->isEmpty();
    highlight(m_note, hasNote);
    highlight(m_surcharge, o.surcharge.value_or(0) != 0);
    highlight(m_vat, f.vatPct > 0);
    m_noteText->setVisible(hasNote);
    m_noteText->setText(hasNote ? *o.note : QString());

    const QList<SummaryRow> rows = orderSummary(f);
    // Which rows show varies with the order; the labels are rebuilt only when it does.
    if (m_summary->count() != rows.size() * 2) {
        // takeAt(0) repeats until the grid is empty. The widgets must be deleted explicitly
        // because taking them out of the layout leaves them parented to the panel.
        while (QLayoutItem* item = m_summary->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < rows.size(); ++i) {
            const bool strong = rows[i].strong;
            auto* l = new QLabel(this);
            auto* v = new QLabel(this);
            v->setAlignment(Qt::AlignRight);
            const QString style = strong ? QStringLiteral("font-size: 17px; font-weight: 800;")
                                         : QStringLiteral("font-size: 14px;");
            l->setStyleSheet(style);
            v->setStyleSheet(style);
            m_summary->addWidget(l, i, 0);
            m_summary->addWidget(v, i, 1);
        }
    }
    // Texts are rewritten on every refresh. The value's object name follows the current label, so
    // it names the row that label now shows.
    for (int i = 0; i < rows.size(); ++i) {
        auto* l = static_cast<QLabel*>(m_summary->itemAtPosition(i, 0)->widget());
        auto* v = static_cast<QLabel*>(m_summary->itemAtPosition(i, 1)->widget());
        l->setText(rows[i].label);
        v->setText(rows[i].value);
        v->setObjectName(QStringLiteral("summary-") + rows[i].label);
    }

    const QColor green = QColor::fromRgba(FixedColours::pay),
                 orange = QColor::fromRgba(FixedColours::kitchen),
                 blue = QColor::fromRgba(FixedColours::print),
                 red = QColor::fromRgba(FixedColours::remove);
    restyle(m_pay, filled(green, 17));
    m_kitchen->setText(kitchenButtonLabel(o));
    // Kitchen and Print take their colour from the print state, so a running, finished or failed
    // print shows on the button.
    restyle(m_kitchen, filled(stateColour(m_core.print.kitchenState(), orange, colours), 14));
    restyle(m_print, filled(stateColour(m_core.print.billState(), blue, colours), 14));
    restyle(m_delete, filled(red, 14));
    restyle(m_split, QStringLiteral("QPushButton { padding: 4px; min-height: 34px; }"));
    // Pay is disabled only while paying. Print is disabled while paying or while the bill is
    // printing. Kitchen is disabled only while a kitchen print is running.
    m_pay->setEnabled(!paying);
    m_kitchen->setEnabled(m_core.print.kitchenState() != PrintBtnState::printing);
    m_print->setEnabled(!paying && m_core.print.billState() != PrintBtnState::printing);
}

} // namespace kivora
