/*
 * Builds the add/edit kitchen printer form in a form card and runs it as a modal dialog. The chips
 * share one GroupPick with their click handlers. Save checks the port, writes the built printer
 * into a shared result slot and finishes the dialog with true. Once the dialog returns, the
 * coroutine hands back that slot on a true answer and nothing otherwise.
 */
#include "kitchen_printer_dialog.h"

#include "printing/printer_setup.h"
#include "shell/dialog_card.h"
#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace kivora {

namespace {
// Makes a named line edit whose hint doubles as its row label in the grid below.
QLineEdit* field(const QString& name, const QString& hint, const QString& text, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    return e;
}
} // namespace

QCoro::Task<std::optional<KitchenPrinter>> askKitchenPrinter(QWidget* context, KitchenPrinter old,
                                                             bool isNew, QStringList offered,
                                                             const Theme& theme) {
    FormCard c = formCard(
        theme, QStringLiteral("kitchenPrinterDialog"),
        isNew ? QStringLiteral("Add kitchen printer") : QStringLiteral("Edit printer"), 620);
    QLineEdit* name = field(QStringLiteral("printerName"),
                            QStringLiteral("Name (e.g. CHICKEN, WATER)"), old.name, c.box);
    QLineEdit* ip = field(QStringLiteral("printerIp"), QStringLiteral("Printer IP"), old.ip, c.box);
    QLineEdit* port = field(QStringLiteral("printerPort"), QStringLiteral("Port (9100)"),
                            QString::number(old.port), c.box);
    // This is only a hint to the input method; the text is still parsed when Save is pressed.
    port->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(10);
    int at = 0;
    // Fills rows 0 to 2. Each label is the field's own placeholder, so the label and the hint
    // always read the same.
    for (QLineEdit* edit : {name, ip, port}) {
        fields->addWidget(rowLabel(edit->placeholderText(), c.box), at, 0);
        fields->addWidget(edit, at++, 1);
    }
    fields->setColumnStretch(1, 1);
    c.body->addLayout(fields);
    auto* caption = new QLabel(QStringLiteral("Product groups sent to this printer:"), c.box);
    caption->setStyleSheet(QStringLiteral("font-size: 16px;"));
    c.body->addWidget(caption);

    // The chips: the printer's own groups keep their place, new ones follow in tap order.
    auto pick = std::make_shared<printer_setup::GroupPick>(old.cats, offered);
    auto* chips = new QGridLayout;
    chips->setSpacing(8);
    const Palette& colours = theme.palette();
    // Four chips per row: chip i sits at row i / 4, column i % 4, so the sixth group (i = 5) lands
    // at row 1, column 1.
    for (int i = 0; i < offered.size(); ++i) {
        const QString g = offered[i];
        auto* chip = new QPushButton(g, c.box);
        chip->setObjectName(QStringLiteral("chip-") + g);
        chip->setCheckable(true);
        // The starting state comes from the pick, which was built from the printer's own groups.
        chip->setChecked(pick->chosen(g));
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(QStringLiteral("QPushButton { min-height: 24px; font-size: 15px; "
                                           "border-radius: 22px; }"
                                           "QPushButton:checked { background: %1; color: %2; "
                                           "border: 1px solid %1; font-weight: 700; }")
                                .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
        // A click toggles both the button's checked state and the pick; the shared pointer keeps
        // the pick alive for every handler.
        QObject::connect(chip, &QPushButton::clicked, chip, [pick, g] { pick->toggle(g); });
        chips->addWidget(chip, i / 4, i % 4);
    }
    c.body->addLayout(chips);
    auto* error = new QLabel(c.box);
    error->setObjectName(QStringLiteral("printerError"));
    error->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px;")
            .arg(Theme::readableOn(QColor::fromRgba(FixedColours::errorText), colours.panel)
                     .name()));
    error->hide();
    c.body->addWidget(error);

    QPushButton* cancel = dialogButton(QStringLiteral("Cancel"), theme, false, c.box);
    cancel->setObjectName(QStringLiteral("printerCancel"));
    QPushButton* save = dialogButton(QStringLiteral("Save"), theme, true, c.box);
    save->setObjectName(QStringLiteral("printerSave"));
    c.buttons->addStretch(1);
    c.buttons->addWidget(cancel);
    c.buttons->addWidget(save);
    // Shared between the Save handler, which fills it, and the coroutine, which reads it after the
    // dialog ends. It stays empty unless a valid port was given.
    auto result = std::make_shared<std::optional<KitchenPrinter>>();
    QObject::connect(cancel, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    QObject::connect(save, &QPushButton::clicked, c.box, [=, box = c.box] {
        const auto p = printer_setup::portFromText(port->text());
        if (!p) {
            // Nothing typed is lost: the dialog stays open with the reason.
            error->setText(printer_setup::kBadPort);
            error->show();
            return;
        }
        *result = printer_setup::editedPrinter(old, name->text(), ip->text(), *p, pick->result());
        DialogBarrier::finish(box, true);
    });
    // Suspends until a button finishes the dialog; a cancel returns nothing even after an earlier
    // Save was turned down.
    const auto answer = co_await showDialog(context, c.box, true);
    if (!answer)
        co_return std::nullopt;
    co_return *result;
}

} // namespace kivora
