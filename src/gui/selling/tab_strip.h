#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;

namespace kivora {

class Theme;

// A row of tabs (areas, categories), 50 high, with a scroll chevron at each end when the tabs
// do not fit. Each tab is named prefix + index for tests.
class TabStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollStep = 260;
    static constexpr int kScrollMs = 180;

    TabStrip(const QString& prefix, const Theme& theme, QWidget* parent = nullptr);
    // Rebuilds the tabs only when the names changed; the selection is restyled every time.
    void setTabs(const QStringList& names, int selected);
    int selectedIndex() const { return m_selected; }
    // Scrolls by `delta` (clamped to the strip), eased.
    void scrollTabs(int delta);
    // Chevrons are shown when the estimated width exceeds the room.
    static bool needsChevrons(const QStringList& names, int room);
    bool chevronsShown() const;
    int scrollValue() const;

Q_SIGNALS:
    void selected(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void restyle();
    void placeChevrons();

    QString m_prefix;
    const Theme& m_theme;
    QStringList m_names;
    int m_selected = -1;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QPushButton* m_left;
    QPushButton* m_right;
    QPropertyAnimation* m_anim;
    QList<QPushButton*> m_tabs;
};

} // namespace kivora
