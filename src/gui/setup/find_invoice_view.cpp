/*
 * Builds the invoice search screen as a view over the selling core's shared invoice lookup. The
 * bar sets the date range and search text, and the body shows one of four stacked pages chosen
 * from the lookup's state. The view keeps no results of its own: search() and pick() write into
 * the lookup and start its run, and refresh() reads the lookup back. So refresh() must be called
 * again whenever the lookup changes, or the page, list and count fall behind it. A tap on a row
 * hands that invoice's JSON object to the lookup's reprint.
 */
#include "find_invoice_view.h"

#include "invoice_rows.h"
#include "selling/selling_core.h"
#include "shell/date_time_pickers.h"
#include "shell/theme.h"
#include "shell/window_prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {
// The values are indexes into m_body, so the constructor must add the loading, error, empty and
// list pages in exactly this order.
enum Page { loadingPage = 0, errorPage = 1, emptyPage = 2, listPage = 3 };

// The date button's caption: a calendar glyph, two spaces, then the date as day/month/four-digit
// year.
QString dateText(QDate d) {
    return QStringLiteral("📅  ") + d.toString(QStringLiteral("dd/MM/yyyy"));
}
} // namespace

FindInvoiceView::FindInvoiceView(SellingCore& core, WindowPrompts& prompts, const Theme& theme,
                                 QWidget* parent)
    : QWidget(parent), m_core(core), m_prompts(prompts), m_theme(theme) {
    setObjectName(QStringLiteral("findInvoiceView"));
    const Palette& colours = theme.palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto* icon = new QLabel(QStringLiteral("⌕"), this);
    icon->setStyleSheet(QStringLiteral("font-size: 22px; color: %1;").arg(colours.accent.name()));
    bar->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("SEARCH INVOICE"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    bar->addWidget(title);
    // The search field takes the spare width, so its hint shows whole.
    const auto dateButton = [&](const QString& name, bool from) {
        auto* d = new QPushButton(this);
        d->setObjectName(name);
        d->setFocusPolicy(Qt::NoFocus);
        d->setCursor(Qt::PointingHandCursor);
        d->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; padding: 0 12px; }"));
        // pick() is started and its task is not awaited; it guards itself with a QPointer for the
        // case where the view is gone before the date dialog answers.
        connect(d, &QPushButton::clicked, this,
                [this, from] { [[maybe_unused]] auto t = pick(from); });
        bar->addWidget(d);
        return d;
    };
    // Added before the search field, so the bar reads icon, title, from date, to date, search
    // text, Search button.
    m_from = dateButton(QStringLiteral("invoiceFrom"), true);
    m_to = dateButton(QStringLiteral("invoiceTo"), false);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("invoiceSearch"));
    m_text->setPlaceholderText(QStringLiteral("Invoice no · customer · table"));
    m_text->setMinimumHeight(44);
    m_text->setMinimumWidth(200);
    bar->addWidget(m_text, 1);
    auto* go = new QPushButton(QStringLiteral("Search"), this);
    go->setObjectName(QStringLiteral("invoiceSearchButton"));
    go->setCursor(Qt::PointingHandCursor);
    go->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; padding: 0 18px; background: "
                                     "%1; color: %2; border: none; font-weight: 700; }")
                          .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
    bar->addWidget(go);
    layout->addLayout(bar);
    // The button and Return in the field both go through search(), so both copy the text into the
    // lookup first.
    connect(go, &QPushButton::clicked, this, &FindInvoiceView::search);
    connect(m_text, &QLineEdit::returnPressed, this, &FindInvoiceView::search);

    auto* table = new QFrame(this);
    table->setObjectName(QStringLiteral("invoiceTable"));
    table->setStyleSheet(QStringLiteral("QFrame#invoiceTable { background: %1; border: 1px solid "
                                        "%2; border-radius: 10px; }")
                             .arg(colours.panel2.name(), colours.line.name()));
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(1, 1, 1, 1);
    tableLayout->setSpacing(0);
    tableLayout->addWidget(new InvoiceHeader(theme, table));
    m_body = new QStackedWidget(table);
    auto* spinner = new QProgressBar(m_body);
    spinner->setObjectName(QStringLiteral("invoiceLoading"));
    // A range of 0 to 0 turns the progress bar into a busy indicator with no value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(220, 8);
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    auto* error = new QWidget(m_body);
    auto* errorLayout = new QVBoxLayout(error);
    errorLayout->addStretch(1);
    auto* cloud = new QLabel(QStringLiteral("☁✕"), error);
    cloud->setAlignment(Qt::AlignCenter);
    cloud->setStyleSheet(
        QStringLiteral("font-size: 40px; color: %1;").arg(colours.text38.name(QColor::HexArgb)));
    errorLayout->addWidget(cloud);
    m_error = new QLabel(error);
    m_error->setObjectName(QStringLiteral("invoiceError"));
    m_error->setTextFormat(Qt::PlainText); // the server's words
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("font-size: 16px;"));
    errorLayout->addWidget(m_error);
    errorLayout->addStretch(1);
    m_body->addWidget(error);
    auto* empty = new QLabel(QStringLiteral("No invoice in this date range"), m_body);
    empty->setObjectName(QStringLiteral("invoiceEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(
        QStringLiteral("font-size: 16px; color: %1;").arg(colours.text60.name(QColor::HexArgb)));
    m_body->addWidget(empty);
    // The model is parented to the view, not the list, but only the list reads it.
    m_model = new InvoiceModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("invoiceList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new InvoiceRowDelegate(theme, m_list));
    // Safe to promise uniform sizes because the delegate always answers the same row height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // A tap only reprints; no row stays highlighted afterwards.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_body->addWidget(m_list);
    tableLayout->addWidget(m_body, 1);
    layout->addWidget(table, 1);
    // The invoice is read by row from the model's JSON array, which is in the same order as the
    // drawn rows; the reprint task is not awaited.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) {
        [[maybe_unused]] auto t = m_core.invoiceLookup.reprint(m_model->invoice(i.row()));
    });

    auto* footer = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("invoiceCount"));
    m_count->setStyleSheet(QStringLiteral("font-weight: 600;"));
    footer->addWidget(m_count);
    footer->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("Tap a row to reprint the receipt"), this);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(colours.text60.name(QColor::HexArgb)));
    footer->addWidget(hint);
    layout->addLayout(footer);
}

void FindInvoiceView::refresh() {
    const InvoiceLookup& l = m_core.invoiceLookup;
    m_from->setText(dateText(l.from));
    m_to->setText(dateText(l.to));
    // The first search is queued through a zero-delay timer so that it runs after the current
    // event processing, once the view has been drawn. m_firstQueued keeps later refreshes from
    // queuing it again. The lambda checks loaded again because a search may have finished in
    // between.
    if (!l.loaded && !m_firstQueued) {
        // After the view has been drawn once.
        m_firstQueued = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_core.invoiceLookup.loaded)
                search();
        });
    }
    // Loading wins over error, and error wins over empty; for example, a new search started after
    // an error shows the spinner, not the old message.
    Page page = listPage;
    if (l.loading)
        page = loadingPage;
    else if (l.error)
        page = errorPage;
    else if (l.invoices.isEmpty())
        page = emptyPage;
    // The label is set even when its page is hidden, and is emptied when there is no error.
    m_error->setText(l.error.value_or(QString()));
    // While a search is out, the model keeps the previous rows, and the array comparison skips a
    // reset when the same answer is drawn again.
    if (!l.loading && m_model->invoices() != l.invoices)
        m_model->setInvoices(l.invoices); // only a new answer resets the list and its scroll
    m_body->setCurrentIndex(page);
    // Counts the lookup's current array, so during loading it still shows the previous answer's
    // count.
    m_count->setText(QStringLiteral("%1 invoice(s)").arg(l.invoices.size()));
}

// Copies the field's text into the lookup and starts the search; the outcome is drawn by
// refresh(), not here.
void FindInvoiceView::search() {
    m_core.invoiceLookup.search = m_text->text();
    [[maybe_unused]] auto t = m_core.invoiceLookup.runSearch();
}

QCoro::Task<> FindInvoiceView::pick(bool from) {
    // The date dialog is awaited, so the view may be destroyed before it returns; self turns null
    // in that case.
    QPointer<FindInvoiceView> self(this);
    InvoiceLookup& l = m_core.invoiceLookup;
    const QDate today = m_core.state.now().date();
    // The dialog opens on the current bound and allows dates from 730 days before today up to one
    // day after, with today taken from the core's clock.
    const auto picked = co_await pickDate(this, m_theme, from ? l.from : l.to, today.addDays(-730),
                                          today.addDays(1));
    // No date means the dialog was dismissed: nothing changes and no search runs.
    if (!self || !picked)
        co_return;
    (from ? l.from : l.to) = *picked;
    // refresh() runs first so the button shows the new date before the search changes the page.
    refresh();
    search();
}

} // namespace kivora
