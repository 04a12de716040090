/*
 * Builds the Products view: a heading with a row count, two buttons that start the add-product and
 * add-group setup actions, and a tap-to-sell list of the catalogue drawn by ProductRowDelegate.
 * refresh rebuilds the model only when the catalogue's generation or the search text has changed
 * since the last shown list. A tap on a row, or Enter or Space through TapList, adds that product
 * to the current lines through the selling core.
 */
#include "products_view.h"

#include "gui_prompts.h"
#include "product_views.h"
#include "selling/selling_core.h"
#include "setup/setup_actions.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

ProductsView::ProductsView(SellingCore& core, GuiPrompts& prompts, const Theme& theme,
                           QWidget* parent)
    : QWidget(parent), m_core(core) {
    setObjectName(QStringLiteral("productsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* head = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    head->addWidget(m_heading, 1);
    for (const QString& caption : {QStringLiteral("Add product"), QStringLiteral("Add group")}) {
        auto* b = new QPushButton(caption, this);
        b->setFocusPolicy(Qt::NoFocus);
        // A fresh SetupActions over the core is built on each tap, and the caption captured by
        // value chooses which action starts.
        connect(b, &QPushButton::clicked, this, [this, &prompts, &theme, caption] {
            SetupActions actions{m_core, prompts, theme, this};
            [[maybe_unused]] auto t = caption == QLatin1String("Add group")
                                          ? actions.addCategory()
                                          : actions.addProduct(false);
        });
        head->addWidget(b);
    }
    layout->addLayout(head);
    m_model = new ProductModel(this);
    m_list = new TapList(this);
    m_list->setObjectName(QStringLiteral("productList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ProductRowDelegate(theme, m_list));
    // Uniform item sizes let the view size every row from one row instead of asking the delegate
    // about each one.
    m_list->setUniformItemSizes(true);
    // Mouse tracking makes the view follow the pointer without a pressed button, so hover can be
    // shown under it.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setStyleSheet(QStringLiteral("QListView { background: %1; border: 1px solid %2;"
                                         " border-radius: 10px; }")
                              .arg(theme.palette().panel2.name(), theme.palette().line.name()));
    layout->addWidget(m_list, 1);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) {
        [[maybe_unused]] auto t = m_core.lines.addFromList(m_model->product(i.row()));
    });
}

void ProductsView::refresh(const QString& search) {
    const Catalogue& c = m_core.catalogue;
    // A repeated call with the same generation and search returns at once; the initial -1
    // generation makes the first call build as long as the catalogue reports another value.
    if (c.generation() == m_shownGeneration && search == m_shownSearch)
        return;
    m_shownGeneration = c.generation();
    m_shownSearch = search;
    m_model->setProducts(c.listedPick(search));
    // The count is of the filtered rows, so a search that leaves 12 products reads "Products
    // (12)".
    m_heading->setText(QStringLiteral("Products (%1)").arg(m_model->rowCount()));
}

} // namespace kivora
