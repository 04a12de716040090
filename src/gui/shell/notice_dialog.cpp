#include "notice_dialog.h"

#include "overlays.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace kivora {

namespace {
QString hex(const QColor& c) {
    // HexArgb keeps the alpha of palette colours, which a plain name would drop.
    return c.name(QColor::HexArgb);
}
} // namespace

NoticeDialog::NoticeDialog(QList<Notice> notices, const Theme& theme, QWidget* parent)
    : QFrame(parent), m_notices(std::move(notices)), m_theme(theme) {
    const Palette& colours = theme.palette();
    setObjectName(QStringLiteral("noticeDialog"));
    setMaximumSize(620, 660);
    setMinimumWidth(480);
    // The [dimmed="true"] rule is the one that refresh switches on and off for Close through its
    // dynamic property.
    setStyleSheet(
        QStringLiteral(
            "QFrame#noticeDialog { background: %1; border-radius: 14px; }"
            "QFrame#noticeDialog QLabel { color: %3; background: transparent; }"
            "QFrame#noticeDialogHead { background: %2; border-top-left-radius: 14px;"
            " border-top-right-radius: 14px; }"
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
            "QPushButton#noticeDialogClose { background: %4; color: %3; border: 1px solid %5;"
            " border-radius: 10px; font-size: 16px; font-weight: 600; padding: 10px 22px; }"
            "QPushButton#noticeDialogClose[dimmed=\"true\"] { color: %6; border-color: %7; }")
            .arg(hex(colours.panel), hex(colours.panel2), hex(colours.text), hex(colours.tile),
                 hex(colours.line), hex(colours.text38), hex(colours.text24)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* head = new QFrame(this);
    head->setObjectName(QStringLiteral("noticeDialogHead"));
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(18, 12, 12, 12);
    auto* icon = new QLabel(QStringLiteral("⚑"), head);
    QFont iconFont = icon->font();
    iconFont.setPointSize(18);
    icon->setFont(iconFont);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colours.accent)));
    // One notice gives "Notice from head office"; three give "Notices from head office (3)".
    auto* title =
        new QLabel(m_notices.size() == 1
                       ? QStringLiteral("Notice from head office")
                       : QStringLiteral("Notices from head office (%1)").arg(m_notices.size()),
                   head);
    QFont tf = title->font();
    tf.setPointSize(15);
    tf.setBold(true);
    title->setFont(tf);
    m_close = new QPushButton(QStringLiteral("Close"), head);
    m_close->setObjectName(QStringLiteral("noticeDialogClose"));
    m_close->setMinimumSize(110, 48);
    headRow->addWidget(icon);
    headRow->addWidget(title, 1);
    headRow->addWidget(m_close);
    layout->addWidget(head);

    m_strip = new QLabel(this);
    m_strip->setContentsMargins(18, 10, 18, 10);
    m_strip->setWordWrap(true);
    m_strip->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                               .arg(hex(colours.warningBackground), hex(colours.text)));
    layout->addWidget(m_strip);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the list follows the area's width and its labels wrap to fit it.
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(16, 14, 16, 16);
    cards->setSpacing(12);
    for (int i = 0; i < m_notices.size(); ++i) {
        const Notice& n = m_notices[i];
        // levelColour is read as an ARGB value, so its alpha is kept in the border and the pill.
        const QColor level = QColor::fromRgba(n.levelColour());
        auto* card = new QFrame(list);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border-left: 4px solid "
                                           "%2; border-radius: 8px; }")
                                .arg(hex(colours.panel2), hex(level)));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(16, 12, 16, 12);
        auto* pill = new QLabel(n.levelLabel(), card);
        pill->setObjectName(QStringLiteral("level"));
        pill->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; "
                                           "padding: 2px 10px; font-weight: 700;")
                                .arg(hex(level), hex(Theme::textOn(level))));
        pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // Head office writes these; they are shown as written, never read as markup.
        auto* t = new QLabel(n.title, card);
        t->setTextFormat(Qt::PlainText);
        QFont f = t->font();
        f.setBold(true);
        f.setPointSize(13);
        t->setFont(f);
        t->setWordWrap(true);
        auto* body = new QLabel(n.body, card);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(hex(colours.text70)));
        c->addWidget(pill);
        c->addWidget(t);
        c->addWidget(body);
        // An empty body is hidden so it adds no blank line to the card.
        body->setVisible(!n.body.isEmpty());
        QPushButton* button = nullptr;
        QLabel* done = nullptr;
        if (n.mustConfirm) {
            button = new QPushButton(QStringLiteral("I have read this"), card);
            button->setMinimumHeight(48);
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; "
                               "font-weight: 700; border: none; border-radius: "
                               "8px; padding: 10px 18px; font-size: 15px; }")
                    .arg(hex(colours.accent), hex(Theme::textOn(colours.accent))));
            // The index is captured, so confirm updates the entry at the same position in the
            // notice, button and label lists.
            connect(button, &QPushButton::clicked, this, [this, i] { confirm(i); });
            done = new QLabel(QStringLiteral("✔ Confirmed"), card);
            done->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;")
                                    .arg(hex(Theme::readableOn(
                                        QColor::fromRgba(FixedColours::printed), colours.panel2))));
            done->hide();
            c->addWidget(button, 0, Qt::AlignLeft);
            c->addWidget(done);
        }
        // Both lists get an entry for every notice, null when the notice needs no confirming, so
        // index i in them always matches notice i.
        m_confirm << button;
        m_confirmed << done;
        cards->addWidget(card);
    }
    cards->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    // Close works only when no notice waits; until then the tap is ignored, with the dimmed look
    // as the only sign.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (waiting() > 0)
            return;
        // Notices with nothing to confirm count as read once Close is tapped; the set keeps each
        // id once, even when notices share an id.
        for (const Notice& n : std::as_const(m_notices))
            m_read.insert(n.id);
        QList<qint64> ids(m_read.cbegin(), m_read.cend());
        // Sorted so the ids come out in the same order whatever order the set holds them in.
        std::sort(ids.begin(), ids.end());
        Q_EMIT finished(ids);
    });
    // Sets the strip and Close for the starting state, before any tap.
    refresh();
}

QSize NoticeDialog::sizeHint() const {
    int head = 0;
    // isHidden, not isVisible: before the dialog is shown every child reports itself not visible,
    // while isHidden is true only for a widget hidden on purpose, such as the strip when nothing
    // waits.
    for (QWidget* w :
         {findChild<QWidget*>(QStringLiteral("noticeDialogHead")), static_cast<QWidget*>(m_strip)})
        if (w && !w->isHidden())
            head += w->sizeHint().height();
    int listHeight = 0;
    if (auto* scroll = findChild<QScrollArea*>(); scroll && scroll->widget())
        listHeight = scroll->widget()->sizeHint().height();
    // A head of 72, a strip of 40 and a list of 400 give 512; a list of 900 is capped at 660 and
    // scrolls.
    return QSize(620, std::min(660, head + listHeight));
}

QPushButton* NoticeDialog::confirmButton(int i) const {
    // value gives null for an index out of range as well as for a notice that has no button.
    QPushButton* b = m_confirm.value(i);
    return b && !b->isHidden() ? b : nullptr;
}

int NoticeDialog::waiting() const {
    // Counted by id, so two notices that share an id are both settled by confirming one of them.
    int n = 0;
    for (const Notice& t : m_notices)
        if (t.mustConfirm && !m_read.contains(t.id))
            ++n;
    return n;
}

void NoticeDialog::confirm(int i) {
    m_read.insert(m_notices[i].id);
    // This runs only for notices that must be confirmed, so both pointers at i are set.
    m_confirm[i]->hide();
    m_confirmed[i]->show();
    refresh();
}

void NoticeDialog::refresh() {
    const int n = waiting();
    m_strip->setVisible(n > 0);
    // The text is set even while the strip is hidden, so it is right the next time the strip
    // shows.
    m_strip->setText(
        QStringLiteral("%1 notice(s) must be confirmed before you can close this.").arg(n));
    // Dimmed and inert rather than disabled, so the tap is simply ignored.
    m_close->setProperty("dimmed", n > 0);
    // Re-polishing makes the style sheet read the changed dynamic property; without it Close would
    // keep its old look.
    m_close->style()->unpolish(m_close);
    m_close->style()->polish(m_close);
}

QCoro::Task<QList<qint64>> showNoticeDialog(QWidget* context, QList<Notice> notices,
                                            const Theme& theme) {
    // No barrier is shown at all for an empty list.
    if (notices.isEmpty())
        co_return {};
    // Made with no parent; showDialog moves it into its barrier.
    auto* dialog = new NoticeDialog(std::move(notices), theme);
    QObject::connect(dialog, &NoticeDialog::finished, dialog, [dialog](QList<qint64> ids) {
        DialogBarrier::finish(dialog, QVariant::fromValue(ids));
    });
    // Not dismissible, so a tap outside and Esc are ignored and the answer comes from finished.
    const auto value = co_await showDialog(context, dialog, false);
    // An empty answer gives an empty list.
    co_return value ? value->value<QList<qint64>>() : QList<qint64>();
}

} // namespace kivora
