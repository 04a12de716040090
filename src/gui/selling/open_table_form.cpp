/*
 * Two forms are built here. openTableForm asks how to open a table: arranged now, or booked for a
 * reserve date and time, with a customer and a guest count. Its confirm text and the visibility of
 * the reserve row follow the chosen tab. tablePickerForm lays out tables 1 to 54 and writes the
 * tapped number into its shared answer. Both finish through DialogBarrier::finish, passing true
 * only when an answer was written. The date, time and customer buttons start coroutines that await
 * another picker or a customer source. Each holds the form or field through a QPointer, so a
 * result that arrives after it is gone is dropped.
 */
#include "keypad.h"
#include "selling/table_book.h"
#include "selling_forms.h"
#include "shell/date_time_pickers.h"
#include "shell/dialog_card.h"
#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

QFrame* openTableForm(const OpenTableAsk& ask, std::shared_ptr<OpenTableAnswer> out,
                      const Theme& theme, CustomerSources customers) {
    FormCard c = formCard(theme, QStringLiteral("openTableDialog"),
                          QStringLiteral("TABLE %1").arg(ask.table), 520);
    QFrame* box = c.box;
    // The close button is found by the object name formCard gives it; only its tooltip changes
    // here.
    box->findChild<QPushButton*>(QStringLiteral("formClose"))
        ->setToolTip(QStringLiteral("Close without opening the table"));

    auto* tabs = new QHBoxLayout;
    QPushButton* arrange = formTab(QStringLiteral("Arrange Table"), theme, box);
    QPushButton* book = formTab(QStringLiteral("Book Table"), theme, box);
    arrange->setObjectName(QStringLiteral("tabArrange"));
    book->setObjectName(QStringLiteral("tabBook"));
    tabs->addWidget(arrange);
    tabs->addWidget(book);
    c.body->addLayout(tabs);

    // Reserve time: only on the book tab.
    auto* reserve = new QWidget(box);
    // The reserve row lives in its own widget so showTab can hide the label and both buttons with
    // a single setVisible.
    auto* reserveRow = new QHBoxLayout(reserve);
    reserveRow->setContentsMargins(0, 0, 0, 0);
    reserveRow->addWidget(rowLabel(QStringLiteral("Reserve time"), reserve));
    // The reserve time: a date button (the time is kept) and a time button (the date is kept).
    auto reserveAt = std::make_shared<QDateTime>(ask.reserveAt);
    // reserveAt is shared by the display lambda, both picker coroutines and the confirm handler. A
    // pick therefore shows on the buttons and reaches the answer without any copying.
    auto* date = new QPushButton(reserve);
    auto* time = new QPushButton(reserve);
    date->setObjectName(QStringLiteral("reserveDate"));
    time->setObjectName(QStringLiteral("reserveTime"));
    // showReserve redraws both button texts from reserveAt. It runs once now and again after every
    // successful pick.
    const auto showReserve = [date, time, reserveAt] {
        date->setText(QStringLiteral("📅  ") +
                      reserveAt->date().toString(QStringLiteral("dd/MM/yyyy")));
        time->setText(QStringLiteral("🕐  ") + reserveAt->time().toString(QStringLiteral("HH:mm")));
    };
    showReserve();
    for (QPushButton* b : {date, time}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { min-height: 46px; font-size: 16px; }"));
    }
    // guard turns null if the form is destroyed while a picker is still open, which the coroutines
    // check after resuming.
    QPointer<QFrame> guard(box);
    // Everything the coroutine uses is passed in as a parameter, so it lives in the coroutine
    // frame rather than in this slot's lambda. Theme is the exception: it is still a reference.
    QObject::connect(date, &QPushButton::clicked, box, [=, &theme] {
        [[maybe_unused]] auto t = [](QPointer<QFrame> box, const Theme& theme, OpenTableAsk ask,
                                     std::shared_ptr<QDateTime> at,
                                     std::function<void()> show) -> QCoro::Task<> {
            // The picker starts at the current reserve date and is limited to ask.firstDate
            // through ask.lastDate.
            const auto d = co_await pickDate(box, theme, at->date(), ask.firstDate, ask.lastDate);
            // Nothing changes if the form closed meanwhile or the picker gave no date. Otherwise
            // only the date part is replaced: 14:30 on the old day becomes 14:30 on the picked
            // day.
            if (!box || !d)
                co_return;
            at->setDate(*d);
            show();
        }(guard, theme, ask, reserveAt, showReserve);
    });
    QObject::connect(time, &QPushButton::clicked, box, [=, &theme] {
        [[maybe_unused]] auto t = [](QPointer<QFrame> box, const Theme& theme,
                                     std::shared_ptr<QDateTime> at,
                                     std::function<void()> show) -> QCoro::Task<> {
            const auto picked = co_await pickTime(box, theme, at->time());
            if (!box || !picked)
                co_return;
            // Only the time part changes, so the chosen date is kept.
            at->setTime(*picked);
            show();
        }(guard, theme, reserveAt, showReserve);
    });
    reserveRow->addWidget(date, 1);
    reserveRow->addWidget(time, 1);
    c.body->addWidget(reserve);

    auto* customerRow = new QHBoxLayout;
    customerRow->addWidget(rowLabel(QStringLiteral("Customer"), box));
    auto* customer = new QLineEdit(ask.customer, box);
    customer->setObjectName(QStringLiteral("customerField"));
    customerRow->addWidget(customer, 1);
    // Each button puts the name chosen or saved in the field.
    const auto small = [&](const QString& text, const QString& name, const QString& tip,
                           CustomerSource source) {
        // The setup lambda captures by reference, but the click handler copies the field guard and
        // the source. Nothing it uses points into openTableForm's stack after the form is
        // returned.
        auto* b = new QPushButton(text, box);
        b->setObjectName(name);
        b->setFixedSize(48, 48);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; }"));
        // A source that converts to false leaves its button disabled, so an empty source is never
        // called.
        b->setEnabled(bool(source));
        customerRow->addWidget(b);
        QPointer<QLineEdit> field(customer);
        QObject::connect(b, &QPushButton::clicked, box, [field, source] {
            [[maybe_unused]] auto t = [](QPointer<QLineEdit> field,
                                         CustomerSource source) -> QCoro::Task<> {
                // When the source yields no name, or the field has been destroyed, the customer
                // field keeps its current text.
                const auto name = co_await source();
                if (field && name)
                    field->setText(*name);
            }(field, source);
        });
    };
    // customers.find and customers.add each get a 48×48 button to the right of the field, in that
    // order.
    small(QStringLiteral("🔍"), QStringLiteral("findCustomer"),
          QStringLiteral("Find an existing customer"), customers.find);
    small(QStringLiteral("+"), QStringLiteral("addCustomer"), QStringLiteral("Add a new customer"),
          customers.add);
    c.body->addLayout(customerRow);

    auto* guestRow = new QHBoxLayout;
    guestRow->addWidget(rowLabel(QStringLiteral("Num. guests"), box));
    auto* minus = new QPushButton(QStringLiteral("−"), box);
    auto* guests = new QLineEdit(ask.guests, box);
    auto* plus = new QPushButton(QStringLiteral("+"), box);
    minus->setObjectName(QStringLiteral("guestsMinus"));
    plus->setObjectName(QStringLiteral("guestsPlus"));
    guests->setObjectName(QStringLiteral("guestsField"));
    guests->setAlignment(Qt::AlignCenter);
    // Together with the validator, the guest count stays at three digits at most, and an empty
    // text is accepted.
    guests->setMaxLength(3);
    guests->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), guests));
    for (QPushButton* b : {minus, plus}) {
        b->setFixedSize(56, 48);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 22px; }"));
    }
    guestRow->addWidget(minus);
    guestRow->addWidget(guests, 1);
    guestRow->addWidget(plus);
    c.body->addLayout(guestRow);
    // stepGuests alone decides the new text for each step.
    QObject::connect(minus, &QPushButton::clicked, box,
                     [guests] { guests->setText(stepGuests(guests->text(), -1)); });
    QObject::connect(plus, &QPushButton::clicked, box,
                     [guests] { guests->setText(stepGuests(guests->text(), +1)); });

    auto* pad = new Keypad(
        {{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("⌫")},
         {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("C")},
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("000")},
         {QStringLiteral("0")}},
        theme, box, 52);
    // Unlike the line editor's keypad, this one leaves the caret wherever guestKeypadPress's new
    // text puts it.
    QObject::connect(pad, &Keypad::pressed, box, [guests](const QString& key) {
        guests->setText(guestKeypadPress(guests->text(), key));
    });
    c.body->addWidget(pad);

    // The confirm button is created without text; showTab sets it for the current tab.
    QPushButton* confirm = dialogButton(QString(), theme, true, box);
    confirm->setObjectName(QStringLiteral("openTableConfirm"));
    c.buttons->addWidget(confirm, 1);

    // Switching tabs checks the tapped tab and shows the reserve row only for booking. It also
    // retitles the confirm button, and adjustSize refits the card to the row that appeared or
    // vanished.
    const auto showTab = [=](OpenTableTab tab) {
        (tab == OpenTableTab::book ? book : arrange)->setChecked(true);
        reserve->setVisible(tab == OpenTableTab::book);
        confirm->setText(tab == OpenTableTab::book ? QStringLiteral("Book Table  ⏎")
                                                   : QStringLiteral("Arrange Table  ⏎"));
        box->adjustSize();
    };
    // The form opens on the tab the ask names.
    showTab(ask.tab);
    QObject::connect(arrange, &QPushButton::clicked, box,
                     [showTab] { showTab(OpenTableTab::arrange); });
    QObject::connect(book, &QPushButton::clicked, box, [showTab] { showTab(OpenTableTab::book); });
    QObject::connect(confirm, &QPushButton::clicked, box, [=] {
        // The tab is read from book's checked state at click time. reserveAt is copied for either
        // tab, so an arranged table still carries the reserve time.
        out->tab = book->isChecked() ? OpenTableTab::book : OpenTableTab::arrange;
        out->guests = guests->text();
        out->customer = customer->text();
        out->reserveAt = *reserveAt;
        DialogBarrier::finish(box, true);
    });
    box->setFocusProxy(guests); // typing goes to the guest count
    guests->selectAll();
    return box;
}

QFrame* tablePickerForm(const QString& title, const std::optional<QSet<qint64>>& busy,
                        std::shared_ptr<qint64> out, const Theme& theme) {
    FormCard c = formCard(theme, QStringLiteral("tablePicker"), title, 720);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const Palette& colours = theme.palette();
    // There is always a fixed set of 54 tables, nine per row, making six rows. Table t goes to row
    // (t−1)/9 and column (t−1)%9; for example, table 10 is row 1, column 0.
    for (qint64 t = 1; t <= 54; ++t) {
        auto* button = new QPushButton(QString::number(t), c.box);
        button->setObjectName(QStringLiteral("pick-%1").arg(t));
        button->setMinimumSize(64, 52);
        button->setFocusPolicy(Qt::NoFocus);
        // A busy table is disabled and painted in the palette's busy colour, with its text colour
        // chosen by Theme::textOn for contrast.
        if (busy && busy->contains(t)) {
            button->setEnabled(false);
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; }")
                    .arg(colours.tileBusy.name(), Theme::textOn(colours.tileBusy).name()));
        }
        grid->addWidget(button, int(t - 1) / 9, int(t - 1) % 9);
        // Each button captures its own table number; tapping one stores it and finishes with true.
        QObject::connect(button, &QPushButton::clicked, c.box, [box = c.box, out, t] {
            *out = t;
            DialogBarrier::finish(box, true);
        });
    }
    c.body->addLayout(grid);
    // Only when a busy set is given is there a Cancel button, which finishes without the flag and
    // leaves out unchanged. Without a busy set, every table is enabled and the card's close button
    // is hidden.
    if (busy) {
        c.buttons->addStretch(1);
        auto* cancel = dialogButton(QStringLiteral("Cancel"), theme, false, c.box);
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        c.buttons->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, c.box,
                         [box = c.box] { DialogBarrier::finish(box); });
    } else {
        // No cancel button: a tap outside (or Esc) leaves the question unanswered.
        c.box->findChild<QPushButton*>(QStringLiteral("formClose"))->hide();
    }
    return c.box;
}

} // namespace kivora
