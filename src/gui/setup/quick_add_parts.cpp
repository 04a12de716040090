/*
 * Builds the shared dialog shell of the quick-add forms and the loader that fills it.
 * QuickAddFrame lays out a heading row, a body the caller fills through row, field, choose and
 * tick, a hidden message strip and a right-aligned button row. It refits the enclosing dialog over
 * the window's DialogBarrier whenever the strip changes. QuickAddLoader holds one page at a time:
 * load shows a spinner frame and loadOptions fetches the catalogue options. Then either the
 * caller's Build result or a frame saying the server is needed, with a retry, takes the spinner's
 * place.
 */
#include "quick_add_parts.h"

#include "selling/selling_state.h"
#include "shell/dialog_card.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

namespace {
// Fixed width of the label column, so the fields of every row line up whatever the label length;
// long labels wrap instead of widening the column.
constexpr int kLabelWidth = 132;
constexpr auto kMainBlue = "#1D4ED8";
} // namespace

QuickAddFrame::QuickAddFrame(const Theme& theme, const QString& icon, const QString& title,
                             int width, QWidget* parent)
    : QFrame(parent), m_theme(theme) {
    const Palette& colours = theme.palette();
    setObjectName(QStringLiteral("quickAddFrame"));
    setFixedWidth(width);
    // The frame rules are scoped by object name so frames nested inside don't inherit the rounded
    // border; the input background keeps its alpha through HexArgb.
    setStyleSheet(
        QStringLiteral("QFrame#quickAddFrame { background: %1; border: 1px solid %2; "
                       "border-radius: 16px; } QFrame#quickAddFrame QLabel { color: %3; }"
                       "QComboBox { min-height: 40px; padding: 0 10px; font-size: 16px; "
                       "background: %4; color: %3; border: 1px solid %2; border-radius: 10px; }"
                       "QComboBox::drop-down { border: none; width: 28px; }"
                       "QCheckBox { min-height: 44px; font-size: 16px; color: %3; }"
                       "QCheckBox::indicator { width: 24px; height: 24px; }")
            .arg(colours.panel.name(), colours.line.name(), colours.text.name(),
                 colours.inputBackground.name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 14, 14, 18);
    layout->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* mark = new QLabel(icon, this);
    mark->setStyleSheet(QStringLiteral("font-size: 22px;"));
    head->addWidget(mark);
    auto* heading = dialogHeading(title.toUpper(), this);
    head->addWidget(heading, 1);
    // With NoFocus the close button doesn't take keyboard focus from the form's fields when
    // tapped.
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("quickAddClose"));
    m_close->setFixedSize(44, 44);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 18px; }"));
    head->addWidget(m_close, 0, Qt::AlignTop);
    layout->addLayout(head);
    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    m_body->setContentsMargins(0, 0, 8, 0);
    layout->addLayout(m_body);
    // Hidden until setError or setSaved; it sits between the body and the buttons.
    m_strip = new QLabel(this);
    m_strip->setObjectName(QStringLiteral("quickAddStrip"));
    m_strip->setTextFormat(Qt::PlainText); // the server's words
    m_strip->setWordWrap(true);
    m_strip->hide();
    layout->addWidget(m_strip);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 4, 8, 0);
    // The stretch goes in first, so every button that button() adds later lands on the right, in
    // the order added.
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);
}

// readableOn picks a text colour legible on the theme's error background. fit() runs because the
// wrapped message changes the dialog's height; on a frame not yet under a barrier it does nothing.
void QuickAddFrame::setError(const QString& text) {
    m_strip->setText(QStringLiteral("⚠  ") + text);
    m_strip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid #7F1D1D; "
                                          "color: %2; border-radius: 8px; padding: 10px; "
                                          "font-size: 15px; }")
                               .arg(m_theme.palette().errorBackground.name(),
                                    Theme::readableOn(QColor::fromRgba(FixedColours::errorText),
                                                      m_theme.palette().errorBackground)
                                        .name()));
    m_strip->setProperty("kind", QStringLiteral("error"));
    m_strip->show();
    fit();
}

// Same steps as setError, with the success colours and a tick.
void QuickAddFrame::setSaved(const QString& text) {
    m_strip->setText(QStringLiteral("✓  ") + text);
    m_strip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid #166534; "
                                          "color: %2; border-radius: 8px; padding: 10px; "
                                          "font-size: 15px; }")
                               .arg(m_theme.palette().successBackground.name(),
                                    Theme::readableOn(QColor::fromRgba(FixedColours::savedText),
                                                      m_theme.palette().successBackground)
                                        .name()));
    m_strip->setProperty("kind", QStringLiteral("saved"));
    m_strip->show();
    fit();
}

// Clearing as well as hiding drops the old text, and fit then shrinks the dialog back.
void QuickAddFrame::clearMessage() {
    m_strip->hide();
    m_strip->clear();
    fit();
}

namespace {
// Sizes `top`, the dialog right under the window's barrier, to what its layout needs at its
// width (wrapped texts make the height depend on it), and centres it.
void fitOverBarrier(QWidget* top) {
    // The barrier is the direct parent; without one, or without a layout to measure, the size is
    // left alone.
    QWidget* barrier = top->parentWidget();
    if (!barrier || !top->layout())
        return;
    // Activating first makes sizeHint reflect widgets added or shown since the last layout pass.
    top->layout()->activate();
    // A fixed or minimum width wins over the current width; the height is the larger of the size
    // hint and the height the layout needs at that width.
    const int w = top->minimumWidth() > 0 ? top->minimumWidth() : top->width();
    const int h =
        std::max(top->sizeHint().height(),
                 top->layout()->hasHeightForWidth() ? top->layout()->totalHeightForWidth(w) : 0);
    // Kept 16 px inside the barrier on each side and centred: on an 800×600 barrier a 520×700
    // request becomes 520×568, moved to (140, 16).
    const QSize s = QSize(w, h).boundedTo(barrier->size() - QSize(32, 32));
    top->resize(s);
    top->move((barrier->width() - s.width()) / 2, (barrier->height() - s.height()) / 2);
}
} // namespace

void QuickAddFrame::fit() {
    // Climbs to the outermost widget below the barrier, which may be a QuickAddLoader holding this
    // frame. If no ancestor is a barrier, the loop ends at a widget with no parent and nothing is
    // fitted.
    QWidget* top = this;
    while (top->parentWidget() && !top->parentWidget()->inherits("kivora::DialogBarrier"))
        top = top->parentWidget();
    if (top->parentWidget())
        fitOverBarrier(top);
}

void QuickAddFrame::addRow(const QString& label, QWidget* field, bool required,
                           const QString& note) {
    m_body->addWidget(row(label, field, required, note));
}

// The label and field go into one holder widget so the caller can add, hide or remove the row as
// one piece; the field is reparented to the holder and is deleted with it.
QWidget* QuickAddFrame::row(const QString& label, QWidget* field, bool required,
                            const QString& note) {
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* l = new QLabel(holder);
    l->setTextFormat(Qt::RichText);
    // The label is HTML-escaped before the star's markup is appended, so a label such as "A & B"
    // shows as typed.
    l->setText(label.toHtmlEscaped() +
               (required ? QStringLiteral("<span style='color:%1'> *</span>")
                               .arg(Theme::readableOn(QColor::fromRgba(FixedColours::danger),
                                                      m_theme.palette().panel)
                                        .name())
                         : QString()));
    l->setFixedWidth(kLabelWidth);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size: 14px;"));
    row->addWidget(l, 0, Qt::AlignTop | Qt::AlignLeft);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    field->setParent(holder);
    column->addWidget(field);
    if (!note.isEmpty()) {
        auto* n = new QLabel(note, holder);
        n->setWordWrap(true);
        n->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;")
                             .arg(m_theme.palette().text54.name(QColor::HexArgb)));
        column->addWidget(n);
    }
    row->addLayout(column, 1);
    return holder;
}

// With numbers, the validator accepts digits with at most one "." or "," and also an empty text:
// "12,5" and ".5" pass, while "1.2.3" and "-3" can't be typed.
QLineEdit* QuickAddFrame::field(const QString& name, const QString& hint, bool numbers) {
    auto* f = new QLineEdit(this);
    f->setObjectName(name);
    f->setPlaceholderText(hint);
    f->setStyleSheet(QStringLiteral("QLineEdit { padding: 6px 10px; font-size: 16px; }"));
    f->setMinimumHeight(44);
    if (numbers) {
        f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        f->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), f));
    }
    return f;
}

// Row 0 is "— none —" with no data, so chosenId reads nullopt for it; entries without an id also
// carry an invalid QVariant and read the same. When several entries match `current` the last one
// stays selected, and with no match row 0 does.
QComboBox* QuickAddFrame::choose(const QString& name, const QList<ChoiceEntry>& items,
                                 std::optional<qint64> current) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->addItem(QStringLiteral("— none —"));
    for (const ChoiceEntry& m : items)
        c->addItem(m.name, m.id ? QVariant(*m.id) : QVariant());
    c->setCurrentIndex(0);
    if (current)
        for (int i = 1; i < c->count(); ++i)
            if (c->itemData(i).isValid() && c->itemData(i).toLongLong() == *current)
                c->setCurrentIndex(i);
    return c;
}

// Invalid data, from the none row or an entry without an id, gives nullopt.
std::optional<qint64> chosenId(const QComboBox* box) {
    const QVariant v = box->currentData();
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

QCheckBox* QuickAddFrame::tick(const QString& name, const QString& caption) {
    auto* t = new QCheckBox(caption, this);
    t->setObjectName(name);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return t;
}

// The main button becomes the default and gets the blue style. Each button is remembered with its
// text, so that setSaving can disable it and restore its caption.
QPushButton* QuickAddFrame::button(const QString& name, const QString& text, bool main) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(108);
    b->setStyleSheet(main ? QStringLiteral("QPushButton { min-height: 44px; padding: 0 16px; "
                                           "background: %1; color: white; border: none; "
                                           "font-weight: 700; }"
                                           "QPushButton:disabled { color: #C7D2FE; }")
                                .arg(QLatin1String(kMainBlue))
                          : QStringLiteral("QPushButton { min-height: 44px; padding: 0 16px; }"));
    if (main)
        b->setDefault(true);
    m_buttons->addWidget(b);
    m_actions.append(b);
    m_texts.insert(b, text);
    return b;
}

// Only buttons made by button() are held, so the heading's ✕ stays usable. The default caption is
// rebuilt from the stored text, so calling setSaving(true) twice doesn't stack the "◌" prefix.
void QuickAddFrame::setSaving(bool saving) {
    for (QPushButton* b : std::as_const(m_actions)) {
        b->setEnabled(!saving);
        if (b->isDefault())
            b->setText(saving ? QStringLiteral("◌  ") + m_texts.value(b) : m_texts.value(b));
    }
}

// A transparent holder with a zero-margin layout; it owns one page at a time and is the widget
// that sits on the barrier.
QuickAddLoader::QuickAddLoader(const Theme& theme, SellingState& s, const QString& icon,
                               const QString& title, Build build)
    : m_theme(theme), m_s(s), m_icon(icon), m_title(title), m_build(std::move(build)) {
    setObjectName(QStringLiteral("quickAddLoader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("QFrame#quickAddLoader { background: transparent; }"));
}

// The old page is hidden and deleted later, not at once: show can run from a click on that very
// page, as "Try again" calls load, and that button must outlive its own signal.
void QuickAddLoader::show(QWidget* page) {
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    // The page joins the loader's layout and becomes its child. The sizing below mirrors
    // fitOverBarrier but resizes the loader itself, and it expects a page with a layout and a set
    // minimum width, as QuickAddFrame's fixed width provides.
    layout()->addWidget(page);
    page->show();
    // Wrapped notes make the height depend on the width: ask the layout for the width in use.
    const int w = page->minimumWidth();
    const int h =
        std::max(page->sizeHint().height(),
                 page->layout()->hasHeightForWidth() ? page->layout()->totalHeightForWidth(w) : 0);
    // Centred again over the window: the form is wider and taller than the loading frame.
    if (QWidget* barrier = parentWidget()) {
        const QSize s = QSize(w, h).boundedTo(barrier->size() - QSize(32, 32));
        resize(s);
        move((barrier->width() - s.width()) / 2, (barrier->height() - s.height()) / 2);
    }
}

// Each call starts over with a fresh 520-px frame; both Close and the heading's ✕ end the dialog
// through the barrier.
void QuickAddLoader::load() {
    auto* frame = new QuickAddFrame(m_theme, m_icon, m_title, 520);
    auto* spinner = new QProgressBar(frame);
    spinner->setObjectName(QStringLiteral("quickAddLoading"));
    // A 0–0 range turns the bar into an indeterminate busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedHeight(8);
    frame->body()->addWidget(spinner);
    QPushButton* close =
        frame->button(QStringLiteral("quickAddCancel"), QStringLiteral("Close"), false);
    for (QPushButton* b : {close, frame->closeButton()})
        connect(b, &QPushButton::clicked, this, [this] { DialogBarrier::finish(this); });
    show(frame);
    // The task isn't awaited: it runs on its own and replaces this spinner frame with its outcome.
    [[maybe_unused]] auto t = loadOptions();
}

QCoro::Task<> QuickAddLoader::loadOptions() {
    // The loader can be deleted while the fetch waits, for example when the dialog is closed; self
    // is then null and the result is dropped.
    QPointer<QuickAddLoader> self(this);
    std::exception_ptr failure;
    CatalogueOptions options;
    try {
        // A missing server connection takes the same failure path as a failed fetch.
        if (!m_s.api)
            throw std::runtime_error("no server");
        options = co_await CatalogueOptions::fetch(*m_s.api);
    } catch (...) {
        // The exception is kept rather than handled here, so errorSentence can word it below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // On success the widget from the Build callback replaces the spinner, and from then on the
        // loader only hosts it.
        show(m_build(options));
        co_return;
    }
    auto* frame = new QuickAddFrame(m_theme, m_icon, m_title, 520);
    auto* text = new QLabel(QStringLiteral("This form needs the server: item and customer codes "
                                           "are issued there, never made up on this machine.\n\n"
                                           "Check the network and try again."),
                            frame);
    text->setObjectName(QStringLiteral("quickAddNeedsServer"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size: 16px;"));
    frame->body()->addWidget(text);
    // setError's own fit does nothing here because the frame has no parent yet; show sizes it once
    // it is placed.
    frame->setError(errorSentence(failure, m_s.serverAddress));
    QPushButton* again =
        frame->button(QStringLiteral("quickAddRetry"), QStringLiteral("Try again"), false);
    QPushButton* close =
        frame->button(QStringLiteral("quickAddCancel"), QStringLiteral("Close"), true);
    // Retry goes back through load, which swaps in a new spinner frame and fetches again; Close is
    // the default button on this page.
    connect(again, &QPushButton::clicked, this, &QuickAddLoader::load);
    for (QPushButton* b : {close, frame->closeButton()})
        connect(b, &QPushButton::clicked, this, [this] { DialogBarrier::finish(this); });
    show(frame);
}

} // namespace kivora
