/*
 * Builds the QUICK ACCESS dialog card: six named groups of buttons laid out in a grid of three
 * columns, each group a column with an accent-coloured caption over its buttons. A button closes
 * the dialog through DialogBarrier::finish with its own caption as the result, so that caption
 * text is the key the caller has to match.
 */
#include "quick_access.h"

#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

QFrame* quickAccessForm(const Theme& theme) {
    FormCard c =
        formCard(theme, QStringLiteral("quickAccess"), QStringLiteral("QUICK ACCESS"), 760);
    const QList<QPair<QString, QStringList>> groups{
        {QStringLiteral("Selling"),
         {QStringLiteral("Book Table"), QStringLiteral("Arrange Table"), QStringLiteral("Return")}},
        {QStringLiteral("Product"),
         {QStringLiteral("Add Product"), QStringLiteral("Add Service"),
          QStringLiteral("Add Product Category")}},
        {QStringLiteral("Customer"),
         {QStringLiteral("Add Customer"), QStringLiteral("Add Customer Category")}},
        {QStringLiteral("Setup"),
         {QStringLiteral("Printer setup"), QStringLiteral("Printer sharing"),
          QStringLiteral("Peripherals")}},
        {QStringLiteral("Data"),
         {QStringLiteral("Synchronize everything"), QStringLiteral("Statistics")}},
        {QStringLiteral("Extra"),
         {QStringLiteral("Enable customer display"), QStringLiteral("Shortcuts"),
          QStringLiteral("Sync setup")}},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    for (int g = 0; g < groups.size(); ++g) {
        auto* column = new QVBoxLayout;
        auto* caption = new QLabel(groups[g].first.toUpper(), c.box);
        caption->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: %1;")
                                   .arg(theme.palette().accent.name()));
        column->addWidget(caption);
        for (const QString& key : groups[g].second) {
            auto* b = new QPushButton(key, c.box);
            // Object names come from the caption, for example "quick-Statistics".
            b->setObjectName(QStringLiteral("quick-") + key);
            b->setFocusPolicy(Qt::NoFocus);
            b->setMinimumHeight(48);
            QObject::connect(b, &QPushButton::clicked, c.box,
                             [box = c.box, key] { DialogBarrier::finish(box, key); });
            column->addWidget(b);
        }
        // The stretch keeps buttons at the top when columns in a row hold different numbers of
        // buttons.
        column->addStretch(1);
        // Group g goes to row g / 3 and column g % 3: Selling, Product and Customer fill the first
        // row, Setup, Data and Extra the second; Data, for example, is g = 4, so row 1, column 1.
        grid->addLayout(column, g / 3, g % 3);
    }
    c.body->addLayout(grid);
    return c.box;
}

} // namespace kivora
