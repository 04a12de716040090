/*
 * Draws the selling screen's top bar: one fixed-size button per view name, each with an icon over
 * a label, a count badge pinned on the fourth tab, and a search box that takes the rest of the
 * row. A tab press comes out as viewPicked with that tab's index, and typing comes out as
 * searchTyped with the raw text. The owner then calls show() with the current view and the waiting
 * count, which restyles the tabs and places the badge.
 */
#include "top_bar.h"

#include "shell/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
// Icons by view index. kIcons[i] is read for every view name, so the two lists must keep the same
// length and order.
const QStringList kIcons{QStringLiteral("☰"), QStringLiteral("▦"), QStringLiteral("☺"),
                         QStringLiteral("✉"), QStringLiteral("⌕")};
}

const QStringList& TopBar::viewNames() {
    static const QStringList names{QStringLiteral("Products"), QStringLiteral("Tables"),
                                   QStringLiteral("Customers"), QStringLiteral("Orders"),
                                   QStringLiteral("Find invoice")};
    return names;
}

TopBar::TopBar(const Theme& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {
    setObjectName(QStringLiteral("topBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(62);
    setStyleSheet(
        QStringLiteral("QWidget#topBar { background: %1; }").arg(theme.palette().panel.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(6);
    for (int i = 0; i < viewNames().size(); ++i) {
        // Icon over label: two labels on the button, the taps go to the button.
        auto* tab = new QPushButton(this);
        auto* stack = new QVBoxLayout(tab);
        stack->setContentsMargins(0, 4, 0, 4);
        stack->setSpacing(0);
        auto* icon = new QLabel(kIcons[i], tab);
        auto* label = new QLabel(viewNames()[i], tab);
        icon->setObjectName(QStringLiteral("icon"));
        for (QLabel* l : {icon, label}) {
            l->setAlignment(Qt::AlignCenter);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            stack->addWidget(l);
        }
        tab->setObjectName(QStringLiteral("view-%1").arg(i));
        tab->setFixedSize(96, 52);
        // The buttons never take keyboard focus, so pressing a tab does not pull focus away from
        // another widget such as the search box.
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setCursor(Qt::PointingHandCursor);
        layout->addWidget(tab);
        m_tabs.append(tab);
        connect(tab, &QPushButton::clicked, this, [this, i] { Q_EMIT viewPicked(i); });
    }
    // A child of the fourth tab, so it moves with that tab. It stays hidden until show() gets a
    // positive count.
    m_badge = new QLabel(m_tabs[3]);
    m_badge->setObjectName(QStringLiteral("webOrderBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("background: #C62828; color: white; border-radius: 10px;"
                                          " font-size: 12px; font-weight: 700;"));
    m_badge->hide();

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchBox"));
    m_search->setPlaceholderText(QStringLiteral("SEARCH PRODUCTS, CUSTOMERS"));
    m_search->setMinimumHeight(48);
    m_search->addAction(new QAction(QStringLiteral("⌕"), m_search), QLineEdit::LeadingPosition);
    auto* clear = new QAction(QStringLiteral("✕"), m_search);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setToolTip(QStringLiteral("Clear the search"));
    m_search->addAction(clear, QLineEdit::TrailingPosition);
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] { m_search->clear(); });
    // The clear action shows only when the text holds more than spaces, while the signal still
    // carries the text untrimmed.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& t) {
        clear->setVisible(!t.trimmed().isEmpty());
        Q_EMIT searchTyped(t);
    });
    layout->addWidget(m_search, 1);
}

void TopBar::clearSearch() {
    if (!m_search->text().isEmpty())
        m_search->clear();
}

void TopBar::show(int view, int webOrdersWaiting) {
    const Palette& colours = m_theme.palette();
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool on = i == view;
        const QColor fill = on ? colours.tileSel : colours.tile;
        const QColor text = on ? Theme::textOn(fill) : colours.text60;
        // Only unselected tabs in a light palette get a border line; the selected tab and every
        // tab in a dark palette get none.
        const QString border = on || !colours.light
                                   ? QStringLiteral("none")
                                   : QStringLiteral("1px solid ") + colours.line.name();
        const QString style = (QStringLiteral("QPushButton { background: %1; border: %3;"
                                              " border-radius: 10px; padding: 0; }"
                                              "QLabel { color: %2; font-size: 13px;"
                                              " font-weight: %4; background: transparent; }"
                                              "QLabel#icon { font-size: 19px; }")
                                   .arg(fill.name(), text.name(QColor::HexArgb), border,
                                        on ? QStringLiteral("700") : QStringLiteral("500")));
        // The sheet is set only when it differs, so repeated show() calls for the same view leave
        // the tabs alone.
        if (m_tabs[i]->styleSheet() != style)
            m_tabs[i]->setStyleSheet(style);
    }
    m_badge->setVisible(webOrdersWaiting > 0);
    if (webOrdersWaiting > 0) {
        m_badge->setText(QString::number(webOrdersWaiting));
        // Pinned near the tab's top-right corner: on a 96-pixel-wide tab the badge spans x 72 to
        // 94 and y 2 to 22. raise() keeps it above the tab's labels.
        m_badge->setGeometry(m_tabs[3]->width() - 24, 2, 22, 20);
        m_badge->raise();
    }
}

} // namespace kivora
