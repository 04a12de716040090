/*
 * Lets staff set how many tables the store has and which areas hold which tables. TableMapGrid
 * paints the tables as a wrapping grid of tiles and reports taps by table number.
 * TableLayoutEditor owns a working TableMap and a selected-area index, changes them from the count
 * buttons, grid taps and area prompts, and after each change calls rebuild, which pushes the map
 * into the grid and recreates the area list. showTableLayoutEditor wraps the editor in a
 * full-screen page and returns the edited map only when Save goes through.
 */
#include "table_layout_editor.h"

#include "setup_dialogs.h"
#include "shell/page_frame.h"
#include "shell/theme.h"
#include "shell/window_prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {
// Marks tables with no area in the grid: their outline and their "no area" label.
constexpr auto kOrange = "#F59E0B";

// Labels of disabled buttons on `fill`: its text colour, faded.
QString dimmedOn(const QColor& fill) {
    QColor c = Theme::textOn(fill);
    c.setAlphaF(0.45f);
    return c.name(QColor::HexArgb);
}

QString smallButtonStyle() {
    return QStringLiteral("QPushButton { min-height: 44px; padding: 0 12px; font-size: 14px; }");
}
} // namespace

TableMapGrid::TableMapGrid(const Theme& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {
    setObjectName(QStringLiteral("tableMapGrid"));
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the layout give the grid exactly the rows its current width needs.
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

// The grid paints its own copy of the map; updateGeometry is needed because a new table count
// changes the height for a width, and update repaints the tiles.
void TableMapGrid::show(const TableMap& map, int selected) {
    m_map = map;
    m_selected = selected;
    updateGeometry();
    update();
}

// Rounds the tiles per row up, so a tile never exceeds kMaxTile and instead shrinks to fill the
// width. Counting each tile with one gap, width 600 gives 606 / 80 = 7 remainder 46, so 8 columns;
// width 634 divides exactly into 8. Never below 1.
int TableMapGrid::columns(int width) const {
    return std::max(1, (width + kGap) / (kMaxTile + kGap) +
                           ((width + kGap) % (kMaxTile + kGap) ? 1 : 0));
}

QSize TableMapGrid::tile(int width) const {
    const int cols = columns(width);
    // The width left after the gaps between columns, shared equally: at width 600, (600 − 7 × 6) /
    // 8 = 69, so tiles are 69 × 55 (69 / 1.25, truncated).
    const int w = std::min(kMaxTile, (width - (cols - 1) * kGap) / cols);
    return {w, int(w / 1.25)};
}

int TableMapGrid::heightForWidth(int w) const {
    const int cols = columns(w);
    // Rows round up: 20 tables in 8 columns need 3 rows, so at width 600 the height is 3 × (55 +
    // 6) = 183, a gap counted after the last row too. Zero tables give height 0.
    const int rows = int((m_map.tableCount + cols - 1) / cols);
    return rows * (tile(w).height() + kGap);
}

QSize TableMapGrid::sizeHint() const {
    // The hint assumes a width of 600; the real height comes from heightForWidth once the layout
    // knows the width.
    return {600, heightForWidth(600)};
}

// Tables are numbered from 1 and laid out row by row; outside 1…tableCount the rectangle is empty
// and contains no point. Table 10 at width 600 sits at index 9: column 1, row 1, so x = 75 and y =
// 61.
QRect TableMapGrid::tileRect(qint64 table) const {
    if (table < 1 || table > m_map.tableCount)
        return {};
    const int cols = columns(width());
    const QSize t = tile(width());
    const int i = int(table - 1);
    return QRect((i % cols) * (t.width() + kGap), (i / cols) * (t.height() + kGap), t.width(),
                 t.height());
}

void TableMapGrid::paintEvent(QPaintEvent*) {
    const Palette& colours = m_theme.palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont number = font();
    number.setPointSizeF(13);
    number.setWeight(QFont::Bold);
    QFont small = font();
    small.setPointSizeF(8);
    const bool anyArea = !m_map.areas.isEmpty();
    for (qint64 t = 1; t <= m_map.tableCount; ++t) {
        const QRectF r = tileRect(t);
        const auto area = m_map.areaOf(t);
        // The size check keeps an m_selected left over from a longer area list from indexing past
        // the end.
        const bool inSelected = anyArea && m_selected < m_map.areas.size() &&
                                m_map.areas[m_selected].tables.contains(t);
        QColor fill = colours.tile;
        QColor text = colours.text;
        // Selection wins; a table in another area keeps the plain tile colour, and one in no area
        // gets the warning background.
        if (inSelected) {
            fill = colours.accent;
            text = Theme::textOn(colours.accent);
        } else if (!area) {
            fill = colours.warningBackground;
        }
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.fillPath(path, fill);
        p.strokePath(path, QPen(inSelected ? colours.accent
                                : area     ? colours.line
                                           : QColor(kOrange),
                                1));
        p.setPen(text);
        p.setFont(number);
        // The number takes the upper part of the tile, its bottom edge raised by 2/5 of the
        // height; the label below gets the lower half inside 3-pixel side margins and is elided to
        // that same width.
        p.drawText(r.adjusted(0, 4, 0, -r.height() / 2.5), Qt::AlignCenter, QString::number(t));
        p.setFont(small);
        p.setPen(area ? (inSelected ? text : colours.text60) : QColor(kOrange));
        const QString label = area ? *area : QStringLiteral("no area");
        p.drawText(r.adjusted(3, r.height() / 2, -3, -3), Qt::AlignCenter,
                   QFontMetrics(small).elidedText(label, Qt::ElideRight, int(r.width()) - 6));
    }
}

// Tiles are checked in order and the first holding the release point is reported; a release in a
// gap or below the last row emits nothing.
void TableMapGrid::mouseReleaseEvent(QMouseEvent* e) {
    for (qint64 t = 1; t <= m_map.tableCount; ++t)
        if (tileRect(t).contains(e->position().toPoint())) {
            Q_EMIT tapped(t);
            return;
        }
}

TableLayoutEditor::TableLayoutEditor(WindowPrompts& prompts, const Theme& theme, TableMap map,
                                     QWidget* parent)
    : QWidget(parent), m_prompts(prompts), m_theme(theme), m_map(std::move(map)) {
    setObjectName(QStringLiteral("tableLayoutEditor"));
    const Palette& colours = theme.palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    auto* countRow = new QHBoxLayout;
    auto* countLabel = new QLabel(QStringLiteral("Total tables in the store"), this);
    countLabel->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    countRow->addWidget(countLabel);
    countRow->addSpacing(12);
    // Builds the − and + buttons; each click moves the count by its step through
    // TableMap::setTableCount, then rebuilds so the count, hints, grid and area totals agree.
    const auto stepButton = [&](const QString& text, const QString& name, int step) {
        auto* s = new QPushButton(text, this);
        s->setObjectName(name);
        s->setFixedSize(52, 48);
        s->setFocusPolicy(Qt::NoFocus);
        s->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 22px; }"));
        connect(s, &QPushButton::clicked, this, [this, step] {
            m_map.setTableCount(m_map.tableCount + step);
            rebuild();
        });
        return s;
    };
    countRow->addWidget(stepButton(QStringLiteral("−"), QStringLiteral("countMinus"), -1));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("tableCount"));
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setMinimumWidth(64);
    m_count->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    countRow->addWidget(m_count);
    countRow->addWidget(stepButton(QStringLiteral("+"), QStringLiteral("countPlus"), +1));
    countRow->addSpacing(16);
    m_noArea = new QLabel(this);
    m_noArea->setObjectName(QStringLiteral("noAreaHint"));
    m_noArea->setWordWrap(true);
    // Drawn straight on the page's background.
    m_noArea->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;")
            .arg(Theme::readableOn(QColor::fromRgba(FixedColours::warning), colours.bg).name()));
    countRow->addWidget(m_noArea, 1);
    layout->addLayout(countRow);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("areaColumn"));
    left->setFixedWidth(330);
    left->setStyleSheet(QStringLiteral("QFrame#areaColumn { background: %1; border: 1px solid %2; "
                                       "border-radius: 12px; }")
                            .arg(colours.panel.name(), colours.line.name()));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(10, 10, 10, 10);
    auto* heading = new QLabel(QStringLiteral("AREAS OF THE STORE"), left);
    heading->setStyleSheet(
        QStringLiteral("font-size: 13px; font-weight: 700; color: %1;").arg(colours.accent.name()));
    leftLayout->addWidget(heading);
    auto* areaScroll = new QScrollArea(left);
    areaScroll->setWidgetResizable(true);
    areaScroll->setFrameShape(QFrame::NoFrame);
    areaScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { "
                                             "background: transparent; }"));
    // No parent here: setWidget takes over the holder, and m_areas is the layout that rebuild
    // refills with one list widget.
    auto* areaHolder = new QWidget;
    m_areas = new QVBoxLayout(areaHolder);
    m_areas->setContentsMargins(0, 0, 4, 0);
    m_areas->setSpacing(6);
    areaScroll->setWidget(areaHolder);
    leftLayout->addWidget(areaScroll, 1);
    auto* add = new QPushButton(QStringLiteral("+  Add area"), left);
    add->setObjectName(QStringLiteral("addArea"));
    add->setFocusPolicy(Qt::NoFocus);
    add->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; background: %1; color: %2; "
                                      "border: none; font-weight: 700; }")
                           .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
    // The click only starts the coroutine; the map changes later, once the name prompt returns.
    connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = addArea(); });
    leftLayout->addWidget(add);
    columns->addWidget(left);

    auto* right = new QVBoxLayout;
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("tapHint"));
    m_hint->setStyleSheet(QStringLiteral("font-size: 15px;"));
    right->addWidget(m_hint);
    auto* gridScroll = new QScrollArea(this);
    gridScroll->setWidgetResizable(true);
    gridScroll->setFrameShape(QFrame::NoFrame);
    // Only vertical scrolling: the grid's column count follows the width it gets, so it never
    // needs to be wider than the viewport.
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { "
                                             "background: transparent; }"));
    auto* gridHolder = new QWidget;
    auto* gridLayout = new QVBoxLayout(gridHolder);
    gridLayout->setContentsMargins(0, 0, 8, 0);
    m_grid = new TableMapGrid(theme, gridHolder);
    gridLayout->addWidget(m_grid);
    // The stretch keeps the grid at its height-for-width at the top instead of spreading it over
    // the viewport.
    gridLayout->addStretch(1);
    gridScroll->setWidget(gridHolder);
    right->addWidget(gridScroll, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);
    // Taps do nothing until an area exists; after that, the tapped table is added to or removed
    // from the selected area.
    connect(m_grid, &TableMapGrid::tapped, this, [this](qint64 t) {
        if (m_map.areas.isEmpty())
            return;
        m_map.toggleTable(m_selected, t);
        rebuild();
    });
    // The first rebuild fills the count, hints, grid and area list.
    rebuild();
}

void TableLayoutEditor::rebuild() {
    const Palette& colours = m_theme.palette();
    // Keeps the selection a valid index after areas are removed; with no areas it is 0, and the
    // hint and grid check for the empty list before indexing.
    m_selected = std::clamp(m_selected, 0, std::max(0, int(m_map.areas.size()) - 1));
    m_count->setText(QString::number(m_map.tableCount));
    const qsizetype loose = m_map.tablesWithoutArea().size();
    m_noArea->setText(loose > 0 ? QStringLiteral("%1 tables have no area — still sellable, shown "
                                                 "only under ALL")
                                      .arg(loose)
                                : QString());
    m_hint->setText(m_map.areas.isEmpty()
                        ? QStringLiteral("No area yet — add one, then tap tables to assign them")
                        : QStringLiteral("Tap a table to add/remove it from ") +
                              m_map.areas[m_selected].name);
    m_grid->show(m_map, m_selected);

    // The old list is detached and deleted later, not at once, because rebuild runs from clicks on
    // buttons inside it and would otherwise destroy the sender while its clicked signal is still
    // being delivered.
    if (m_areaRows) {
        m_areas->removeWidget(m_areaRows);
        m_areaRows->deleteLater();
    }
    // Created without a parent; adding it to m_areas at the end places it in the scroll area's
    // holder.
    m_areaRows = new QWidget;
    auto* rows = new QVBoxLayout(m_areaRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // Builds one list entry as a button with the name and a table count. Locked entries are
    // disabled and 48 px high; the others are 100 px high to leave room for the action line,
    // returned with the button.
    const auto row = [&](const QString& name, const QString& detail, bool selected, bool locked) {
        auto* r = new QPushButton(m_areaRows);
        r->setFocusPolicy(Qt::NoFocus);
        r->setEnabled(!locked);
        const QColor fill = selected ? colours.tileSel : colours.tile;
        // The arg calls fill placeholders in turn: the first two strings fill %1 and %2, the
        // number fills %3, and the last two strings fill %4 and %5.
        r->setStyleSheet(
            // The area's own buttons sit on this fill too: their labels follow it.
            QStringLiteral("QPushButton { background: %1; color: %4; border: 1px solid %2; "
                           "border-radius: 10px; min-height: %3px; padding: 0; }"
                           "QPushButton:disabled { color: %5; }")
                .arg(fill.name(), selected ? colours.accent.name() : colours.line.name())
                .arg(locked ? 48 : 100)
                .arg(Theme::textOn(fill).name(), dimmedOn(fill)));
        auto* lines = new QVBoxLayout(r);
        lines->setContentsMargins(12, 6, 8, 6);
        lines->setSpacing(4);
        auto* text = new QLabel((locked     ? QStringLiteral("🔒  ")
                                 : selected ? QStringLiteral("✓  ")
                                            : QString()) +
                                    name,
                                r);
        text->setTextFormat(Qt::PlainText); // area names come from the server's document
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: %1;")
                                .arg(Theme::textOn(fill).name()));
        // The labels let clicks through, so pressing anywhere on the entry, text included, clicks
        // the button.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* count = new QLabel(detail, r);
        count->setStyleSheet(
            QStringLiteral("font-size: 13px; color: %1;").arg(Theme::textOn(fill).name()));
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* words = new QHBoxLayout;
        words->addWidget(text, 1);
        words->addWidget(count);
        lines->addLayout(words);
        // The area's own buttons go on a line of their own, under its name.
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        lines->addLayout(actions);
        rows->addWidget(r);
        return std::pair{r, actions};
    };
    // ALL is a fixed, disabled entry counting every table; it is not one of m_map.areas and cannot
    // be selected.
    row(QStringLiteral("ALL"), QStringLiteral("%1 tables").arg(m_map.tableCount), false, true);
    for (int i = 0; i < m_map.areas.size(); ++i) {
        auto [r, inner] =
            row(m_map.areas[i].name, QStringLiteral("%1 tables").arg(m_map.areas[i].tables.size()),
                i == m_selected, false);
        r->setObjectName(QStringLiteral("area-%1").arg(i));
        // Selecting only changes m_selected; the rebuild highlights it in the list and grid and
        // names it in the hint.
        connect(r, &QPushButton::clicked, this, [this, i] {
            m_selected = i;
            rebuild();
        });
        auto* rename = new QPushButton(QStringLiteral("Rename"), r);
        rename->setObjectName(QStringLiteral("renameArea-%1").arg(i));
        auto* remove = new QPushButton(QStringLiteral("Delete area"), r);
        remove->setObjectName(QStringLiteral("deleteArea-%1").arg(i));
        for (QPushButton* a : {rename, remove}) {
            a->setFocusPolicy(Qt::NoFocus);
            a->setStyleSheet(smallButtonStyle());
            inner->addWidget(a);
            a->setFixedWidth(a == rename ? 96 : 124);
        }
        // Replaces the shared small style with one adding a danger-coloured label, made readable
        // on this entry's own fill, selected or not.
        remove->setStyleSheet(
            smallButtonStyle() +
            QStringLiteral("QPushButton { color: %1; }")
                .arg(Theme::readableOn(QColor::fromRgba(FixedColours::danger),
                                       i == m_selected ? colours.tileSel : colours.tile)
                         .name()));
        // i is captured by value, so each button acts on the index it was built for; any change to
        // the list rebuilds every button with fresh indices.
        connect(rename, &QPushButton::clicked, this,
                [this, i] { [[maybe_unused]] auto t = renameArea(i); });
        connect(remove, &QPushButton::clicked, this,
                [this, i] { [[maybe_unused]] auto t = deleteArea(i); });
    }
    rows->addStretch(1);
    m_areas->addWidget(m_areaRows);
}

QCoro::Task<> TableLayoutEditor::addArea() {
    // The editor may be destroyed while the prompt is open; the QPointer is checked after the
    // await before any member is touched.
    QPointer<TableLayoutEditor> self(this);
    const auto name = co_await askName(m_prompts, m_theme, QStringLiteral("New area name"),
                                       QString(), QStringLiteral("e.g. FLOOR 2, GARDEN"),
                                       QStringLiteral("Cancel"), QStringLiteral("Done"));
    if (!self || !name)
        co_return;
    const int index = m_map.addArea(*name);
    // A negative index from addArea leaves the current selection as it was.
    if (index >= 0)
        m_selected = index;
    rebuild();
}

QCoro::Task<> TableLayoutEditor::renameArea(int index) {
    QPointer<TableLayoutEditor> self(this);
    // An index past the list ends at once, without a prompt.
    if (index >= m_map.areas.size())
        co_return;
    const auto name =
        co_await askName(m_prompts, m_theme, QStringLiteral("Rename area"), m_map.areas[index].name,
                         QString(), QStringLiteral("Cancel"), QStringLiteral("Done"));
    if (!self || !name)
        co_return;
    m_map.renameArea(index, *name);
    rebuild();
}

QCoro::Task<> TableLayoutEditor::deleteArea(int index) {
    QPointer<TableLayoutEditor> self(this);
    if (index >= m_map.areas.size())
        co_return;
    // The area's name and table count go into the prompt text before the await suspends;
    // afterwards only the index is used, checked again because the list may have changed while the
    // question was open.
    const Area& area = m_map.areas[index];
    const bool confirmed = co_await askConfirmation(
        m_prompts, m_theme, QStringLiteral("Delete area %1?").arg(area.name),
        QStringLiteral("The %1 tables in this area move back to ALL, NO table is lost.")
            .arg(area.tables.size()),
        QStringLiteral("Delete area"));
    if (!self || !confirmed || index >= m_map.areas.size())
        co_return;
    // removeArea takes the current selection and returns the one to keep; rebuild then clamps it
    // to the shorter list.
    m_selected = m_map.removeArea(index, m_selected);
    rebuild();
}

QCoro::Task<std::optional<TableMap>>
showTableLayoutEditor(WindowPrompts& prompts, const Theme& theme, QWidget* context, TableMap map,
                      std::function<std::optional<QString>(const TableMap&)> refusal) {
    // The editor works on a copy, so the caller's map changes only through the returned value.
    auto* editor = new TableLayoutEditor(prompts, theme, map.copy());
    QPushButton* save = frameButton(QStringLiteral("Save"), {}, theme, theme.palette().accent);
    auto* page = new PageFrame(QStringLiteral("Edit table layout"), {save}, editor, theme);
    // Named for the tests; the frame's button style follows the new name.
    for (auto [button, name] : {std::pair{save, QStringLiteral("layoutSave")},
                                std::pair{page->closeButton(), QStringLiteral("layoutClose")}}) {
        button->setObjectName(name);
        button->setStyleSheet(
            button->styleSheet().replace(QStringLiteral("#frameButton"), QLatin1Char('#') + name));
    }
    // The result sits in a shared slot held by both the Save handler and this coroutine, so it can
    // still be read after the page has closed.
    auto out = std::make_shared<std::optional<TableMap>>();
    WindowPrompts* asker = &prompts;
    QObject::connect(save, &QPushButton::clicked, page, [page, editor, out, refusal, asker] {
        // With no refusal check, or when the check returns nothing, Save stores the map and leaves
        // the page with true.
        if (refusal)
            if (const auto words = refusal(editor->map())) {
                // Said over the editor, which keeps the edits for the staff to change.
                [[maybe_unused]] auto t = asker->info(QStringLiteral("Layout not saved"), *words);
                return;
            }
        *out = editor->map();
        FullScreenPage::leave(page, true);
    });
    // Only the Save path leaves with true; any other outcome, such as Close, returns nothing.
    const auto v = co_await prompts.tracked([&] { return showPage(page, context); });
    if (!v || !v->toBool())
        co_return std::nullopt;
    co_return *out;
}

} // namespace kivora
