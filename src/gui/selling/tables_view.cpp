/*
 * Builds the selling screen's two halves. The top is an area tab strip over a framed, scrollable
 * table grid; the bottom is a category tab strip over either the product grid or a notice shown
 * when there is no catalogue. Apart from the chosen area and category, the view keeps no selling
 * state of its own. refresh reads the core's state, table map and catalogue and pushes them into
 * the widgets, and taps go back to the core as tasks that are not awaited. fitTableArea caps the
 * frame's height at what the grid needs and runs again on each viewport resize through the event
 * filter.
 */
#include "tables_view.h"

#include "product_views.h"
#include "selling/order_views.h"
#include "selling/selling_core.h"
#include "shell/session.h"
#include "shell/theme.h"
#include "tab_strip.h"
#include "table_grid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

TablesView::TablesView(SellingCore& core, const Theme& theme, PictureCache& pictures,
                       QWidget* parent)
    : QWidget(parent), m_core(core), m_theme(theme) {
    setObjectName(QStringLiteral("tablesView"));
    const Palette& colours = theme.palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);

    m_areas = new TabStrip(QStringLiteral("area-"), theme, this);
    layout->addWidget(m_areas);
    // The index is stored first. refreshTables then clamps it and passes it back to the strip to
    // restyle.
    connect(m_areas, &TabStrip::selected, this, [this](int i) {
        m_area = i;
        refreshTables();
    });

    auto* frame = new QFrame(this);
    m_tableFrame = frame;
    frame->setObjectName(QStringLiteral("tableArea"));
    frame->setStyleSheet(QStringLiteral("QFrame#tableArea { background: %1; border: 1px solid %2;"
                                        " border-radius: 12px; }")
                             .arg(colours.panel2.name(), colours.line.name()));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(10, 6, 4, 6);
    auto* head = new QHBoxLayout;
    m_areaTitle = new QLabel(frame);
    m_areaTitle->setTextFormat(Qt::PlainText); // area names come with the store's layout
    m_areaTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    m_areaCount = new QLabel(frame);
    m_areaCount->setStyleSheet(
        QStringLiteral("color: %1;").arg(colours.text60.name(QColor::HexArgb)));
    m_twoClick = new QPushButton(QStringLiteral("2-click"), frame);
    m_twoClick->setObjectName(QStringLiteral("twoClick"));
    m_twoClick->setCheckable(true);
    m_twoClick->setFocusPolicy(Qt::NoFocus);
    m_twoClick->setFixedHeight(34);
    m_twoClick->setStyleSheet(
        QStringLiteral("QPushButton { padding: 2px 14px; font-size: 14px;"
                       " min-height: 0; }"
                       "QPushButton:checked { background: %1; color: %2; }")
            .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
    // The button toggles its checked state by itself on a click. refreshTables later sets it from
    // the core's doubleClickMode, so the state stays the source of truth.
    connect(m_twoClick, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.tables.toggleDoubleClick(); });
    head->addWidget(new QLabel(QStringLiteral("▦"), frame));
    head->addWidget(m_areaTitle);
    head->addWidget(m_areaCount);
    head->addStretch(1);
    head->addWidget(m_twoClick);
    frameLayout->addLayout(head);
    // Page 0 is the loading label and page 1 is the grid's scroll area. refreshTables picks
    // between them from catalogue.loading().
    m_tableStack = new QStackedWidget(frame);
    auto* loading = new QLabel(QStringLiteral("Loading…"), frame);
    loading->setAlignment(Qt::AlignCenter);
    m_tableScroll = new QScrollArea(frame);
    m_tableScroll->setFrameShape(QFrame::NoFrame);
    m_tableScroll->setWidgetResizable(true);
    m_tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tableScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                                " { background: transparent; }"));
    m_grid = new TableGrid(theme);
    m_tableScroll->setWidget(m_grid);
    // The filter catches the viewport's resizes, which change how many columns and rows the grid
    // needs.
    m_tableScroll->viewport()->installEventFilter(this);
    m_tableStack->addWidget(loading);
    m_tableStack->addWidget(m_tableScroll);
    frameLayout->addWidget(m_tableStack, 1);
    layout->addWidget(frame, 50);
    // The tooltip is built only when it is about to show, from the book, the current time and the
    // session's user.
    m_grid->tooltip = [this](qint64 t) {
        const SellingState& s = m_core.state;
        return tableTooltip(s.book, t, s.now(), s.session().userId());
    };
    // The grid only reports table numbers; what a tap does is decided by the core's table actions.
    m_grid->onTap = [this](qint64 t) { [[maybe_unused]] auto task = m_core.tables.tapTile(t); };
    m_grid->onDoubleTapFree = [this](qint64 t) {
        [[maybe_unused]] auto task = m_core.tables.doubleTapFreeTile(t);
    };

    m_categories = new TabStrip(QStringLiteral("category-"), theme, this);
    layout->addWidget(m_categories);
    connect(m_categories, &TabStrip::selected, this, [this](int i) {
        m_category = i;
        refreshProducts(m_shownSearch);
    });

    m_productStack = new QStackedWidget(this);
    m_model = new ProductModel(this);
    m_products = new ProductGrid(m_model, theme, pictures, this);
    connect(m_products, &QListView::clicked, this, [this](const QModelIndex& i) {
        [[maybe_unused]] auto t = m_core.lines.add(m_model->product(i.row()));
    });
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("emptyCatalogue"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* heading = new QLabel(QStringLiteral("No product list yet"), empty);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    auto* text = new QLabel(
        QStringLiteral("This device has not pulled the product list from the system. Press "
                       "Synchronize to pull it — DO NOT sell without the real product list, "
                       "otherwise invoices record the wrong items in the owner report."),
        empty);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(560);
    auto* pull = new QPushButton(QStringLiteral("Synchronize products"), empty);
    pull->setObjectName(QStringLiteral("syncProducts"));
    pull->setMinimumHeight(52);
    // The button stays disabled while the sync runs. The QPointer, passed as a parameter into the
    // coroutine frame, lets the finish skip a button that was deleted during the await.
    connect(pull, &QPushButton::clicked, this, [this, pull] {
        pull->setEnabled(false);
        QPointer<QPushButton> button(pull);
        [[maybe_unused]] auto t = [](SellingCore& core, QPointer<QPushButton> b) -> QCoro::Task<> {
            co_await core.syncProducts();
            if (b)
                b->setEnabled(true);
        }(m_core, button);
    });
    emptyLayout->addWidget(heading);
    emptyLayout->addWidget(text, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(pull, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_productStack->addWidget(m_products);
    // Page 0 is the products and page 1 is the notice; refreshProducts chooses between them.
    m_productStack->addWidget(empty);
    layout->addWidget(m_productStack, 50);
}

bool TablesView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_tableScroll->viewport() && e->type() == QEvent::Resize)
        fitTableArea();
    return QWidget::eventFilter(watched, e);
}

void TablesView::fitTableArea() {
    // While the loading label is shown, the grid's rows mean nothing, so the cap is lifted.
    if (m_tableStack->currentWidget() != m_tableScroll) {
        m_tableFrame->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // The frame's own rows (title, margins, border) around the grid do not change with its height.
    const int chrome = m_tableFrame->height() - m_tableScroll->viewport()->height();
    const int rows = m_grid->heightForWidth(m_tableScroll->viewport()->width());
    m_tableFrame->setMaximumHeight(std::max(chrome + rows, 120));
}

void TablesView::refresh(const QString& search) {
    refreshTables();
    refreshProducts(search);
}

void TablesView::refreshTables() {
    const SellingState& s = m_core.state;
    const TableMap& map = m_core.tableMap;
    const QStringList tabs = map.tabNames();
    m_area = std::clamp(m_area, 0, int(tabs.size()) - 1);
    m_areas->setTabs(tabs, m_area);
    const QList<qint64> tables = map.tablesOfTab(m_area);
    // value() returns an empty string when the index is out of range, so the title is blank when
    // there are no areas.
    m_areaTitle->setText(tabs.value(m_area).toUpper());
    m_areaCount->setText(QStringLiteral("%1 tables").arg(tables.size()));
    m_twoClick->setChecked(s.doubleClickMode);
    m_twoClick->setToolTip(m_core.tables.doubleClickTooltip());
    m_tableStack->setCurrentIndex(m_core.catalogue.loading() ? 0 : 1);
    const QDateTime now = s.now();
    QList<TileLook> tiles;
    tiles.reserve(tables.size());
    for (const qint64 t : tables) {
        TileLook look;
        look.table = t;
        look.state = s.book.stateOf(t);
        look.booked = s.book.booked.contains(t);
        look.current = t == s.current();
        // The amount and the times come only from an open order, and the times only when it has an
        // opening time.
        if (const TableOrder* o = s.book.find(t); o && o->isOpen()) {
            look.amount = QLatin1Char('$') + m2(linesAmount(*o));
            if (o->openedAt) {
                look.elapsed = elapsedText(*o->openedAt, now);
                look.overnight = openedBeforeToday(*o->openedAt, now);
            }
        }
        tiles.append(look);
    }
    m_grid->doubleClickMode = s.doubleClickMode;
    m_grid->setTiles(std::move(tiles));
    // A new tile count changes the rows, so the frame is fitted again.
    fitTableArea();
}

void TablesView::refreshProducts(const QString& search) {
    const Catalogue& c = m_core.catalogue;
    const QStringList tabs = c.categoryTabs();
    m_category = std::clamp(m_category, 0, std::max(0, int(tabs.size()) - 1));
    m_categories->setTabs(tabs, m_category);
    // The notice shows only when the catalogue is empty, there is no search and nothing is
    // loading. An empty search result keeps the product grid.
    m_productStack->setCurrentIndex(c.empty() && search.isEmpty() && !c.loading() ? 1 : 0);
    // The tabs and the page are updated every time. The model is refilled only when the catalogue
    // generation, the search or the category differs from what is shown.
    if (c.generation() == m_shownGeneration && search == m_shownSearch &&
        m_category == m_shownCategory)
        return;
    m_shownGeneration = c.generation();
    m_shownSearch = search;
    m_shownCategory = m_category;
    m_model->setProducts(c.gridPick(search, m_category));
}

} // namespace kivora
