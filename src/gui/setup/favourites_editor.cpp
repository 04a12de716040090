/*
 * Edits a favourites document made of named groups, shown left to right on the product bar, each
 * pinning a set of product ids. The left column has one button per group, with move, rename and
 * delete actions. The right column shows either a prompt to pick a group or a searchable,
 * category-filtered list of candidate products whose ticks mirror the selected group. Every change
 * edits m_doc and then calls rebuild, which keeps m_selected in range and redraws both columns and
 * the footer counts. Save copies m_doc into the shared result before finishing.
 */
#include "favourites_editor.h"

#include "selling/order_model.h"
#include "setup_dialogs.h"
#include "shell/dialog_card.h"
#include "shell/overlays.h"
#include "shell/theme.h"
#include "shell/window_prompts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kivora {

namespace {
// Fixed height of a product row in the pick list; sizeHint returns it for every row.
constexpr int kRowHeight = 48;

// Labels of disabled buttons on `fill`: its text colour, faded.
QString dimmedOn(const QColor& fill) {
    // HexArgb keeps the 0.45 alpha in the stylesheet colour, where plain name() would drop it.
    QColor c = Theme::textOn(fill);
    c.setAlphaF(0.45f);
    return c.name(QColor::HexArgb);
}

// Base sheet for a group's action buttons; the delete button appends its own colour rule to it.
QString smallButton() {
    return QStringLiteral("QPushButton { min-height: 40px; padding: 0 10px; font-size: 13px; }");
}
} // namespace

// Rows and ticked ids arrive together in one reset, so the ticks never refer to an earlier row
// set.
void PickModel::setRows(QList<FavouriteCandidate> rows, QStringList ticked) {
    beginResetModel();
    m_rows = std::move(rows);
    m_ticked = std::move(ticked);
    endResetModel();
}

int PickModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PickModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows[index.row()].name;
    // The tick is also exposed as a check state, so the model reports the same state the delegate
    // draws.
    if (role == Qt::CheckStateRole)
        return ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

void PickRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                            const QModelIndex& i) const {
    const auto* model = static_cast<const PickModel*>(i.model());
    const FavouriteCandidate& prod = model->product(i.row());
    const bool on = model->ticked(i.row());
    const Palette& colours = m_theme.palette();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (o.state & QStyle::State_MouseOver)
        p->fillRect(o.rect, colours.tileHover);
    p->setPen(colours.line);
    p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
    // A 22×22 rounded box, 12 px from the left and vertically centred. Ticked rows fill it with
    // the accent and draw a check mark in the readable text colour; other rows only outline it.
    const QRectF box(o.rect.left() + 12, o.rect.center().y() - 11, 22, 22);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    if (on) {
        p->fillPath(path, colours.accent);
        p->setPen(QPen(Theme::textOn(colours.accent), 2.5));
        p->drawPolyline(QPolygonF{box.topLeft() + QPointF(5, 11), box.topLeft() + QPointF(9.5, 16),
                                  box.topLeft() + QPointF(17, 6)});
    } else {
        p->strokePath(path, QPen(colours.text54, 1.5));
    }
    QFont f = o.font;
    f.setPointSizeF(11.5);
    const int left = o.rect.left() + 48;
    const int priceWidth = 80;
    // Room left for the name and category once the 48 px lead and the 80 px price column with its
    // 12 px margin are taken. For a row from x 0 to 999, 999 − 12 − 80 − 48 = 859. The name then
    // gets 859 × 3 / 5 = 515 px, and the category starts at 570 with 859 × 2 / 5 − 8 = 335 px.
    const int room = o.rect.right() - 12 - priceWidth - left;
    // Ticked products are drawn in a heavier weight.
    f.setWeight(on ? QFont::DemiBold : QFont::Normal);
    p->setFont(f);
    p->setPen(colours.text);
    const QRect name(left, o.rect.top(), room * 3 / 5, o.rect.height());
    p->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(f).elidedText(prod.name, Qt::ElideRight, name.width()));
    f.setWeight(QFont::Normal);
    f.setPointSizeF(10);
    p->setFont(f);
    p->setPen(colours.text54);
    const QRect group(name.right() + 8, o.rect.top(), room * 2 / 5 - 8, o.rect.height());
    p->drawText(group, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(f).elidedText(prod.category, Qt::ElideRight, group.width()));
    f.setPointSizeF(11);
    p->setFont(f);
    p->setPen(colours.text70);
    // The price sits right-aligned in the last 80 px, formatted by m2.
    p->drawText(QRect(o.rect.right() - 12 - priceWidth, o.rect.top(), priceWidth, o.rect.height()),
                Qt::AlignVCenter | Qt::AlignRight, m2(prod.price));
    p->restore();
}

QSize PickRowDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const {
    return {o.rect.width(), kRowHeight};
}

// Lays out the heading, the two columns and the footer, then wires every control to edit m_doc and
// call rebuild or rebuildItems.
FavouritesEditor::FavouritesEditor(WindowPrompts& prompts, const Theme& theme, Favourites doc,
                                   QList<FavouriteCandidate> products)
    : m_prompts(prompts), m_theme(theme), m_doc(std::move(doc)), m_products(std::move(products)) {
    const Palette& colours = theme.palette();
    setObjectName(QStringLiteral("favouritesEditor"));
    // The frame rules are scoped by object name, so they reach only the editor and not nested
    // frames such as the scroll area and list. The label and combo box rules apply to every
    // descendant.
    setStyleSheet(
        QStringLiteral("QFrame#favouritesEditor { background: %1; border: 1px solid %2; "
                       "border-radius: 16px; } QFrame#favouritesEditor QLabel { color: %3; }"
                       "QComboBox { min-height: 40px; padding: 0 10px; font-size: 15px; "
                       "background: %4; color: %3; border: 1px solid %2; border-radius: 10px; }")
            .arg(colours.panel.name(), colours.line.name(), colours.text.name(),
                 colours.inputBackground.name(QColor::HexArgb)));
    setMinimumSize(1000, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 14, 16);
    layout->setSpacing(10);

    auto* head = new QHBoxLayout;
    auto* star = new QLabel(QStringLiteral("★"), this);
    // One readable warning colour, used for both the star and the unpinned-products warning.
    const QColor amber = Theme::readableOn(QColor::fromRgba(FixedColours::warning), colours.panel);
    star->setStyleSheet(QStringLiteral("font-size: 22px; color: %1;").arg(amber.name()));
    head->addWidget(star);
    head->addWidget(dialogHeading(QStringLiteral("EDIT FAVOURITE GROUPS"), this), 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("favouritesClose"));
    close->setFixedSize(44, 44);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 18px; }"));
    // Closing finishes without the true value that Save passes, so showFavouritesEditor completes
    // with nothing.
    connect(close, &QPushButton::clicked, this, [this] { DialogBarrier::finish(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(head);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    auto* left = new QVBoxLayout;
    auto* caption = new QLabel(QStringLiteral("GROUPS — left to right on the product bar"), this);
    caption->setStyleSheet(
        QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(colours.accent.name()));
    left->addWidget(caption);
    auto* groupScroll = new QScrollArea(this);
    groupScroll->setWidgetResizable(true);
    groupScroll->setFrameShape(QFrame::NoFrame);
    groupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { "
                                              "background: transparent; }"));
    // The scroll area's content holds m_groups. Its only widget is the m_groupRows container,
    // which rebuildGroups replaces each time.
    auto* groupHolder = new QWidget;
    m_groups = new QVBoxLayout(groupHolder);
    m_groups->setContentsMargins(0, 0, 6, 0);
    groupScroll->setWidget(groupHolder);
    left->addWidget(groupScroll, 1);
    auto* add = new QPushButton(QStringLiteral("+  Add group"), this);
    add->setObjectName(QStringLiteral("addGroup"));
    add->setFocusPolicy(Qt::NoFocus);
    add->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; background: %1; color: %2; "
                                      "border: none; font-weight: 700; }")
                           .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
    connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = addGroup(); });
    left->addWidget(add);
    auto* leftBox = new QWidget(this);
    leftBox->setFixedWidth(400);
    leftBox->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(leftBox);

    // Page 0 is the pick-a-group label and page 1 the items of the selected group; rebuildItems
    // chooses between them.
    m_right = new QStackedWidget(this);
    auto* pick = new QLabel(QStringLiteral("Pick a group on the left"), m_right);
    pick->setObjectName(QStringLiteral("pickAGroup"));
    pick->setAlignment(Qt::AlignCenter);
    pick->setStyleSheet(QStringLiteral("font-size: 16px;"));
    m_right->addWidget(pick);
    auto* items = new QWidget(m_right);
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsHeading = new QLabel(items);
    m_itemsHeading->setObjectName(QStringLiteral("itemsHeading"));
    m_itemsHeading->setTextFormat(Qt::PlainText); // it quotes the group's name
    m_itemsHeading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    itemsLayout->addWidget(m_itemsHeading);
    auto* filters = new QHBoxLayout;
    m_search = new QLineEdit(items);
    m_search->setObjectName(QStringLiteral("favouriteSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search product"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { padding: 6px 10px; font-size: 15px; }"));
    m_search->setMinimumHeight(44);
    filters->addWidget(m_search, 1);
    m_filter = new QComboBox(items);
    m_filter->setObjectName(QStringLiteral("favouriteFilter"));
    // Entry 0 means no category filter, followed by the distinct candidate categories, sorted.
    // rebuildItems therefore treats any index above 0 as a category name.
    m_filter->addItem(QStringLiteral("All product groups"));
    QStringList groups;
    for (const FavouriteCandidate& p : std::as_const(m_products))
        if (!groups.contains(p.category))
            groups.append(p.category);
    std::sort(groups.begin(), groups.end());
    m_filter->addItems(groups);
    filters->addWidget(m_filter, 1);
    itemsLayout->addLayout(filters);
    // Page 0 is the product list and page 1 the no-match label.
    m_listStack = new QStackedWidget(items);
    m_model = new PickModel(this);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("favouriteProducts"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PickRowDelegate(theme, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: %1; border: 1px solid %2; "
                                         "border-radius: 10px; }")
                              .arg(colours.panel2.name(), colours.line.name()));
    m_listStack->addWidget(m_list);
    auto* none = new QLabel(QStringLiteral("No product matches"), m_listStack);
    none->setObjectName(QStringLiteral("noProductMatches"));
    none->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(none);
    itemsLayout->addWidget(m_listStack, 1);
    m_right->addWidget(items);
    columns->addWidget(m_right, 1);
    layout->addLayout(columns, 1);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildItems(); });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { rebuildItems(); });
    // A click anywhere on a product row toggles that product's id in the selected group.
    // Everything is then redrawn so the tick, the heading count and the group's item count agree.
    // Without a group in range the click is ignored.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (m_selected < 0 || m_selected >= m_doc.groups.size())
            return;
        m_doc.toggleItem(m_selected, m_model->product(i.row()).id);
        rebuild();
    });

    auto* footer = new QHBoxLayout;
    auto* counts = new QVBoxLayout;
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("favouriteTotals"));
    m_totals->setStyleSheet(QStringLiteral("font-weight: 600;"));
    counts->addWidget(m_totals);
    m_unpinned = new QLabel(this);
    m_unpinned->setObjectName(QStringLiteral("unpinnedWarning"));
    m_unpinned->setWordWrap(true);
    m_unpinned->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(amber.name()));
    counts->addWidget(m_unpinned);
    footer->addLayout(counts, 1);
    auto* cancel = dialogButton(QStringLiteral("Cancel"), theme, false, this);
    cancel->setObjectName(QStringLiteral("favouritesCancel"));
    auto* save = dialogButton(QStringLiteral("Save"), theme, true, this);
    save->setObjectName(QStringLiteral("favouritesSave"));
    footer->addWidget(cancel);
    footer->addWidget(save);
    layout->addLayout(footer);
    // Cancel ends the same way as the close button and leaves result untouched.
    connect(cancel, &QPushButton::clicked, this, [this] { DialogBarrier::finish(this); });
    connect(save, &QPushButton::clicked, this, [this] {
        if (result)
            *result = m_doc; // read before the dialog, and this editor, go
        DialogBarrier::finish(this, true);
    });
    // Initial fill; rebuild also brings m_selected into range for the document as given.
    rebuild();
}

// After any edit, m_selected is put back in range. It is -1 only when there are no groups and is
// otherwise clamped: with 3 groups, 5 becomes 2 and -1 becomes 0. Groups, items and footer are
// then redrawn from m_doc.
void FavouritesEditor::rebuild() {
    if (m_doc.groups.isEmpty())
        m_selected = -1;
    else
        m_selected = std::clamp(m_selected, 0, int(m_doc.groups.size()) - 1);
    rebuildGroups();
    rebuildItems();
    m_totals->setText(QStringLiteral("%1 group(s) · %2 item(s) pinned")
                          .arg(m_doc.groups.size())
                          .arg(m_doc.itemCount()));
    // The warning shows only when at least one group exists and some candidates are in none; with
    // no groups it stays hidden.
    const qsizetype loose = m_doc.unpinnedCount(m_products);
    m_unpinned->setText(
        !m_doc.groups.isEmpty() && loose > 0
            ? QStringLiteral("%1 product(s) are in no group — they leave the sales "
                             "grid. Still sellable via search and the Products tab.")
                  .arg(loose)
            : QString());
    // Hidden whenever no warning text was set, so it takes no space.
    m_unpinned->setVisible(!m_unpinned->text().isEmpty());
}

void FavouritesEditor::rebuildGroups() {
    const Palette& colours = m_theme.palette();
    // The old container goes through deleteLater because this often runs from a click on one of
    // its own buttons. Deleting it at once would destroy the sender while its signal is still
    // being delivered.
    if (m_groupRows) {
        m_groups->removeWidget(m_groupRows);
        m_groupRows->deleteLater();
    }
    m_groupRows = new QWidget;
    auto* rows = new QVBoxLayout(m_groupRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // With no groups, the column explains what groups are and offers to create them from product
    // categories. The index addCategoryGroups returns becomes the selection.
    if (m_doc.groups.isEmpty()) {
        auto* title = new QLabel(QStringLiteral("No group yet"), m_groupRows);
        title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
        rows->addWidget(title);
        auto* text = new QLabel(QStringLiteral("Groups are the tabs above the product grid on the "
                                               "sales screen. Give them SHORT names so they fit "
                                               "the bar."),
                                m_groupRows);
        text->setWordWrap(true);
        rows->addWidget(text);
        auto* create = new QPushButton(QStringLiteral("Create from product groups"), m_groupRows);
        create->setObjectName(QStringLiteral("createFromGroups"));
        create->setFocusPolicy(Qt::NoFocus);
        create->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; }"));
        connect(create, &QPushButton::clicked, this, [this] {
            m_selected = m_doc.addCategoryGroups(m_products);
            rebuild();
        });
        rows->addWidget(create);
    }
    for (int i = 0; i < m_doc.groups.size(); ++i) {
        const bool on = i == m_selected;
        auto* r = new QPushButton(m_groupRows);
        r->setObjectName(QStringLiteral("group-%1").arg(i));
        r->setFocusPolicy(Qt::NoFocus);
        // The selected group gets the selected tile fill and an accent border. Every label colour,
        // including that of disabled action buttons, is derived from this fill.
        const QColor fill = on ? colours.tileSel : colours.tile;
        // The group's own buttons sit on this fill too: their labels follow it.
        r->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; border: 1px "
                                        "solid %2; border-radius: 10px; min-height: 96px; "
                                        "padding: 0; } QPushButton:disabled { color: %4; }")
                             .arg(fill.name(), on ? colours.accent.name() : colours.line.name(),
                                  Theme::textOn(fill).name(), dimmedOn(fill)));
        auto* lines = new QVBoxLayout(r);
        lines->setContentsMargins(12, 6, 8, 6);
        auto* words = new QHBoxLayout;
        auto* name = new QLabel(m_doc.groups[i].name, r);
        name->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: %1;")
                                .arg(Theme::textOn(fill).name()));
        auto* count =
            new QLabel(QStringLiteral("%1 item(s)").arg(m_doc.groups[i].itemIds.size()), r);
        count->setStyleSheet(
            QStringLiteral("font-size: 13px; color: %1;").arg(Theme::textOn(fill).name()));
        // Plain text, so any markup in a name is shown literally.
        name->setTextFormat(Qt::PlainText); // group names come from the server's document
        // The labels pass clicks through to the group button beneath them, so tapping a name still
        // selects the group.
        for (QLabel* l : {name, count})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        words->addWidget(name, 1);
        words->addWidget(count);
        lines->addLayout(words);
        auto* actions = new QHBoxLayout;
        // Builds one action button parented to the group button, with an object name carrying the
        // group index, such as moveLeft-0.
        const auto action = [&](const QString& text, const QString& key) {
            auto* a = new QPushButton(text, r);
            a->setObjectName(key + QStringLiteral("-%1").arg(i));
            a->setFocusPolicy(Qt::NoFocus);
            a->setStyleSheet(smallButton());
            actions->addWidget(a);
            return a;
        };
        QPushButton* leftward = action(QStringLiteral("Move left"), QStringLiteral("moveLeft"));
        QPushButton* rightward = action(QStringLiteral("Move right"), QStringLiteral("moveRight"));
        QPushButton* rename = action(QStringLiteral("Rename"), QStringLiteral("renameGroup"));
        QPushButton* remove = action(QStringLiteral("Delete"), QStringLiteral("deleteGroup"));
        remove->setStyleSheet(
            smallButton() +
            QStringLiteral("QPushButton { color: %1; }")
                .arg(Theme::readableOn(QColor::fromRgba(FixedColours::danger), fill).name()));
        // The first group cannot move left and the last cannot move right; a lone group has both
        // buttons disabled.
        leftward->setEnabled(i > 0);
        rightward->setEnabled(i + 1 < m_doc.groups.size());
        lines->addLayout(actions);
        connect(r, &QPushButton::clicked, this, [this, i] {
            m_selected = i;
            rebuild();
        });
        // The index moveGroup returns becomes the selection.
        connect(leftward, &QPushButton::clicked, this, [this, i] {
            m_selected = m_doc.moveGroup(i, -1);
            rebuild();
        });
        connect(rightward, &QPushButton::clicked, this, [this, i] {
            m_selected = m_doc.moveGroup(i, +1);
            rebuild();
        });
        // Rename and delete wait on prompts, so their tasks are dropped here and guard themselves
        // with QPointer.
        connect(rename, &QPushButton::clicked, this,
                [this, i] { [[maybe_unused]] auto t = renameGroup(i); });
        connect(remove, &QPushButton::clicked, this,
                [this, i] { [[maybe_unused]] auto t = deleteGroup(i); });
        rows->addWidget(r);
    }
    // The stretch keeps the group buttons packed at the top.
    rows->addStretch(1);
    m_groups->addWidget(m_groupRows);
}

void FavouritesEditor::rebuildItems() {
    // Without a selected group, only the placeholder page shows and the product list is left as it
    // was.
    if (m_selected < 0 || m_selected >= m_doc.groups.size()) {
        m_right->setCurrentIndex(0);
        return;
    }
    m_right->setCurrentIndex(1);
    const FavouriteGroup& g = m_doc.groups[m_selected];
    m_itemsHeading->setText(
        QStringLiteral("ITEMS IN \"%1\"  ·  %2 selected").arg(g.name).arg(g.itemIds.size()));
    // An empty category means all categories.
    const QString group = m_filter->currentIndex() > 0 ? m_filter->currentText() : QString();
    const QList<FavouriteCandidate> shown = filterCandidates(m_products, group, m_search->text());
    // The selected group's ids become the ticked set for the rows shown.
    m_model->setRows(shown, g.itemIds);
    m_listStack->setCurrentIndex(shown.isEmpty() ? 1 : 0);
}

QCoro::Task<> FavouritesEditor::addGroup() {
    QPointer<FavouritesEditor> self(this);
    const auto name = co_await askName(m_prompts, m_theme, QStringLiteral("New group"), QString(),
                                       QString(), QStringLiteral("Cancel"), QStringLiteral("OK"),
                                       QStringLiteral("Group name"));
    if (!self || !name)
        co_return;
    // Only a non-negative index from addGroup moves the selection; the columns are redrawn either
    // way.
    const int index = m_doc.addGroup(*name);
    if (index >= 0)
        m_selected = index;
    rebuild();
}

QCoro::Task<> FavouritesEditor::renameGroup(int index) {
    QPointer<FavouritesEditor> self(this);
    // index was captured when the buttons were built; an index past the current groups ends the
    // task.
    if (index >= m_doc.groups.size())
        co_return;
    const auto name = co_await askName(
        m_prompts, m_theme, QStringLiteral("Rename group"), m_doc.groups[index].name, QString(),
        QStringLiteral("Cancel"), QStringLiteral("OK"), QStringLiteral("Group name"));
    if (!self || !name)
        co_return;
    m_doc.renameGroup(index, *name);
    rebuild();
}

QCoro::Task<> FavouritesEditor::deleteGroup(int index) {
    QPointer<FavouritesEditor> self(this);
    if (index >= m_doc.groups.size())
        co_return;
    // The title and text are built from g before the wait. The index is checked again afterwards,
    // since the document may change while the question is open.
    const FavouriteGroup& g = m_doc.groups[index];
    const bool confirmed = co_await askConfirmation(
        m_prompts, m_theme, QStringLiteral("Delete group %1?").arg(g.name),
        QStringLiteral("%1 item(s) will be unpinned. The products themselves are not deleted.")
            .arg(g.itemIds.size()),
        QStringLiteral("Delete"));
    if (!self || !confirmed || index >= m_doc.groups.size())
        co_return;
    // removeGroup chooses the new selection from the removed index and the old selection.
    m_selected = m_doc.removeGroup(index, m_selected);
    rebuild();
}

QCoro::Task<std::optional<Favourites>> showFavouritesEditor(WindowPrompts& prompts,
                                                            const Theme& theme, Favourites doc,
                                                            QList<FavouriteCandidate> products) {
    // The editor works on doc.copy(), so the caller's document stays untouched unless Save is
    // used.
    auto* editor = new FavouritesEditor(prompts, theme, doc.copy(), std::move(products));
    // Both this function and the editor hold the result, so the copy made on Save outlives the
    // editor.
    auto out = std::make_shared<Favourites>();
    editor->result = out;
    const auto v = co_await prompts.ask(editor, true);
    // Only a value that converts to true, as Save gives, returns the edited document; any other
    // ending gives nothing.
    if (!v || !v->toBool())
        co_return std::nullopt;
    co_return *out;
}

} // namespace kivora
