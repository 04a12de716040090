/*
 * Builds two small dialogs on a dialog card and runs them through showDialog. The information box
 * ends without a value, both on Close and on a tap on the barrier. The store picker lists the
 * stores whose names contain the search text and ends with the tapped store's object.
 */
#include "simple_dialogs.h"

#include "dialog_card.h"
#include "overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

QCoro::Task<> showInfo(QWidget* context, QString title, QString text, const Theme& theme) {
    QFrame* box = dialogCard(theme, QStringLiteral("infoBox"));
    box->setFixedWidth(520);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(dialogHeading(title, box));
    auto* body = new QLabel(text, box);
    body->setTextFormat(Qt::PlainText); // the server's words and names, never markup
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("font-size:16px;"));
    layout->addWidget(body);
    auto* close = new QPushButton(QStringLiteral("Close"), box);
    close->setMinimumSize(120, 52);
    layout->addWidget(close, 0, Qt::AlignRight);
    // The connection uses box as its context, so it ends with the dialog; both ways out return
    // nothing to the caller.
    QObject::connect(close, &QPushButton::clicked, box, [box] { DialogBarrier::finish(box); });
    co_await showDialog(context, box, true);
}

QCoro::Task<std::optional<QJsonObject>> pickStore(QWidget* context, QJsonArray stores,
                                                  const Theme& theme) {
    QFrame* box = dialogCard(theme, QStringLiteral("storePicker"));
    box->setFixedSize(560, 520);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(dialogHeading(QStringLiteral("Which store is this device in?"), box));
    auto* search = new QLineEdit(box);
    search->setPlaceholderText(QStringLiteral("Search by store name (e.g. Q001)"));
    auto* list = new QListWidget(box);
    list->setStyleSheet(QStringLiteral("QListWidget { font-size:18px; } QListWidget::item { "
                                       "min-height: 52px; }"));
    auto* later = new QPushButton(QStringLiteral("Later"), box);
    later->setMinimumHeight(52);
    layout->addWidget(search);
    layout->addWidget(list, 1);
    layout->addWidget(later);
    // Rebuilds the list from the copied array on every search change. Lower-casing both sides
    // makes the match ignore case, and an empty or blank search matches every name, so the first
    // call lists all stores.
    const auto fill = [stores, list](const QString& text) {
        list->clear();
        const QString needle = text.trimmed().toLower();
        for (const QJsonValue& v : stores) {
            const QString name = v.toObject().value(QLatin1String("name")).toString();
            if (name.toLower().contains(needle)) {
                auto* item = new QListWidgetItem(name, list);
                // The whole store object rides on the item, so a click can hand it back without
                // looking it up again.
                item->setData(Qt::UserRole, v.toObject());
            }
        }
    };
    fill(QString());
    QObject::connect(search, &QLineEdit::textChanged, box, fill);
    QObject::connect(list, &QListWidget::itemClicked, box, [box](QListWidgetItem* item) {
        DialogBarrier::finish(box, item->data(Qt::UserRole));
    });
    QObject::connect(later, &QPushButton::clicked, box, [box] { DialogBarrier::finish(box); });
    const auto value = co_await showDialog(context, box, true);
    // No value means Later or a tap beside the card; otherwise the QVariant holds the QJsonObject
    // stored on the item.
    if (!value)
        co_return std::nullopt;
    co_return value->toJsonObject();
}

} // namespace kivora
