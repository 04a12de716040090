#pragma once

#include "selling/table_map.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class WindowPrompts;
class Theme;

// The tables 1…count as tiles (at most 74 wide, 1.25 times as wide as tall): the number, and
// the first area holding it or "no area" in orange; drawn highlighted in the selected area,
// plain in another area, and in a warning colour in none.
class TableMapGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTile = 74;
    static constexpr int kGap = 6;
    TableMapGrid(const Theme& theme, QWidget* parent = nullptr);
    void show(const TableMap& map, int selected);
    QRect tileRect(qint64 table) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(qint64 table);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int columns(int width) const;
    QSize tile(int width) const;

    const Theme& m_theme;
    TableMap m_map;
    int m_selected = 0;
};

// "Edit table layout": the table count, the areas and which tables each holds, on a copy of
// the store's map.
class TableLayoutEditor : public QWidget {
    Q_OBJECT
public:
    TableLayoutEditor(WindowPrompts& prompts, const Theme& theme, TableMap map,
                      QWidget* parent = nullptr);
    const TableMap& map() const { return m_map; }
    TableMapGrid* grid() const { return m_grid; }

private:
    void rebuild();
    QCoro::Task<> addArea();
    QCoro::Task<> renameArea(int index);
    QCoro::Task<> deleteArea(int index);

    WindowPrompts& m_prompts;
    const Theme& m_theme;
    TableMap m_map;
    int m_selected = 0;
    QLabel* m_count;
    QLabel* m_noArea;
    QVBoxLayout* m_areas;
    QWidget* m_areaRows = nullptr;
    QLabel* m_hint;
    TableMapGrid* m_grid;
};

// Opens the editor as a full-screen page on a copy of `map`: the edited map on "Save",
// nothing on "Close". When `refusal` has words for the edited map, "Save" shows them as
// "Layout not saved" and the editor stays open with the edits.
QCoro::Task<std::optional<TableMap>>
showTableLayoutEditor(WindowPrompts& prompts, const Theme& theme, QWidget* context, TableMap map,
                      std::function<std::optional<QString>(const TableMap&)> refusal = {});

} // namespace kivora
