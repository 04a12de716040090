/*
 * Shows the locally stored customers as painted list rows, each with a "Select" button, plus an
 * "Add customer" button. Select assigns the customer through a Customers object built on the
 * core's selling state. refresh decides whether to read again. reload then reads every customer
 * row from the database, filters it by the saved search and swaps the result into CustomerModel,
 * showing either the list or a "No customers yet" label. Showing the view marks the rows stale, so
 * the next refresh rereads even with an unchanged search.
 */
#include "customers_view.h"

#include "selling/customers.h"
#include "selling/selling_core.h"
#include "setup_actions.h"
#include "shell/theme.h"
#include "shell/window_prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

// Replaces the whole list in one model reset rather than row by row, so attached views drop every
// cached index and size at once.
void CustomerModel::setRows(QList<Customer> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A flat list: only the invisible root has children.
int CustomerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Rows past the end give an empty value. Display and accessible text both use the customer's shown
// name, and every other role is empty.
QVariant CustomerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return Customers::shownName(m_rows[index.row()]);
    return {};
}

// A 110×44 box whose right edge sits 12 px inside the row, vertically centred. For a row QRect(0,
// 0, 600, 56), right() is 599, so x = 599 − 12 − 110 = 477. center().y() is 27, so y = 5. Painting
// and the event filter both call this, so the tapped area matches the drawn button.
QRect CustomerRowDelegate::selectRect(const QRect& row) {
    return QRect(row.right() - 12 - 110, row.center().y() - 22, 110, 44);
}

void CustomerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                                const QModelIndex& i) const {
    // The static cast relies on this delegate being set only on views whose model is a
    // CustomerModel.
    const auto* model = static_cast<const CustomerModel*>(i.model());
    const Customer& c = model->customer(i.row());
    const Palette& colours = m_theme.palette();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (o.state & QStyle::State_MouseOver)
        p->fillRect(o.rect, colours.tileHover);
    p->setPen(colours.line);
    p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
    QFont f = o.font;
    f.setPointSizeF(15);
    p->setFont(f);
    p->setPen(colours.accent);
    p->drawText(QRect(o.rect.left() + 12, o.rect.top(), 36, o.rect.height()), Qt::AlignCenter,
                QStringLiteral("👤"));
    const QRect select = selectRect(o.rect);
    const int textLeft = o.rect.left() + 60;
    // The name takes three fifths of the room between the text start and 16 px before the button,
    // and the mobile gets the rest. With the 600-wide row above, (477 − 16 − 60) × 3 / 5 = 240, so
    // the name ends at x 299. The mobile box then runs from 311 for 477 − 299 − 24 = 154 px.
    const int nameWidth = (select.left() - 16 - textLeft) * 3 / 5;
    f.setPointSizeF(12);
    f.setWeight(QFont::DemiBold);
    p->setFont(f);
    p->setPen(colours.text);
    const QRect nameRect(textLeft, o.rect.top(), nameWidth, o.rect.height());
    p->drawText(
        nameRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(f).elidedText(Customers::shownName(c), Qt::ElideRight, nameRect.width()));
    f.setWeight(QFont::Normal);
    p->setFont(f);
    p->setPen(colours.text60);
    // A customer without a mobile draws an empty string here.
    p->drawText(QRect(nameRect.right() + 12, o.rect.top(), select.left() - nameRect.right() - 24,
                      o.rect.height()),
                Qt::AlignVCenter | Qt::AlignLeft, c.mobile.value_or(QString()));
    QPainterPath button;
    button.addRoundedRect(select, 10, 10);
    p->fillPath(button, colours.accent);
    f.setWeight(QFont::Bold);
    p->setFont(f);
    p->setPen(Theme::textOn(colours.accent));
    p->drawText(select, Qt::AlignCenter, QStringLiteral("Select"));
    p->restore();
}

// Fixed row height for every row, matching setUniformItemSizes on the list.
QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const {
    return {o.rect.width(), kRowHeight};
}

CustomersView::CustomersView(SellingCore& core, WindowPrompts& prompts, const Theme& theme,
                             QWidget* parent)
    : QWidget(parent), m_core(core), m_prompts(prompts), m_theme(theme),
      m_customers(std::make_unique<Customers>(core.state)) {
    setObjectName(QStringLiteral("customersView"));
    const Palette& colours = theme.palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Customer"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    head->addWidget(title, 1);
    auto* add = new QPushButton(QStringLiteral("Add customer"), this);
    add->setObjectName(QStringLiteral("addCustomer"));
    add->setFocusPolicy(Qt::NoFocus);
    head->addWidget(add);
    layout->addLayout(head);
    // The task is dropped at once; addCustomer guards its own resumption with a QPointer.
    connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = addCustomer(); });

    // The empty label shows until a read finds rows; after each read, reload keeps exactly one of
    // it and the list visible.
    m_empty = new QLabel(QStringLiteral("No customers yet"), this);
    m_empty->setObjectName(QStringLiteral("noCustomers"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(
        QStringLiteral("font-size: 16px; color: %1;").arg(colours.text60.name(QColor::HexArgb)));
    layout->addWidget(m_empty, 1);
    m_model = new CustomerModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("customerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CustomerRowDelegate(theme, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: %1; border: 1px solid %2;"
                                         " border-radius: 10px; }")
                              .arg(colours.panel2.name(), colours.line.name()));
    layout->addWidget(m_list, 1);
    m_list->hide();
    // Mouse events of a QListView arrive at its viewport, not at the view itself, so the filter is
    // installed there.
    m_list->viewport()->installEventFilter(this);
}

CustomersView::~CustomersView() = default;

bool CustomersView::eventFilter(QObject* watched, QEvent* e) {
    // Positions are in viewport coordinates, the same as visualRect, so selectRect can be tested
    // against them directly.
    if (watched == m_list->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        const QModelIndex i = m_list->indexAt(at);
        // Only the button selects: a tap elsewhere on the line does nothing.
        if (i.isValid() && CustomerRowDelegate::selectRect(m_list->visualRect(i)).contains(at))
            m_customers->assign(m_model->customer(i.row()));
    }
    // The event is never consumed, so the list still receives every release.
    return QWidget::eventFilter(watched, e);
}

void CustomersView::showEvent(QShowEvent* e) {
    m_stale = true; // read each time the view is shown
    QWidget::showEvent(e);
}

// Rereads only when the rows are stale or the search text differs. A second call with the same
// search and nothing marked stale does nothing.
void CustomersView::refresh(const QString& search) {
    if (!m_stale && search == m_search)
        return;
    m_stale = false;
    m_search = search;
    [[maybe_unused]] auto t = reload();
}

// Each call takes a new number from m_reloads, and only the newest read may write the model. If a
// read for "a" finishes after a later read for "ab", its number 1 no longer equals 2 and its rows
// are dropped. self is checked first because reading m_reloads needs a live view. refresh has
// already cleared m_stale, so a failed read is not retried until the rows are marked stale again.
QCoro::Task<> CustomersView::reload() {
    QPointer<CustomersView> self(this);
    const int mine = ++m_reloads;
    QList<Customer> rows;
    try {
        rows = co_await Customers::readAll(m_core.state.db());
    } catch (...) {
        co_return; // the rows shown stay
    }
    if (!self || mine != m_reloads)
        co_return; // a later read answers
    // Filtering happens locally on the full read, using the search saved by refresh.
    m_model->setRows(Customers::filter(rows, m_search));
    m_empty->setVisible(m_model->rowCount() == 0);
    m_list->setVisible(m_model->rowCount() > 0);
}

QCoro::Task<> CustomersView::addCustomer() {
    QPointer<CustomersView> self(this);
    // The add form runs through a temporary SetupActions. Nothing changes unless it reports a
    // saved customer.
    const auto saved = co_await SetupActions{m_core, m_prompts, m_theme, this}.addCustomer();
    if (!self || !saved)
        co_return;
    // Marking the rows stale forces refresh past its same-search check.
    m_stale = true;
    refresh(m_search);
}

} // namespace kivora
