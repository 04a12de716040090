#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class QWidget;

namespace kivora {

class Theme;

// An information dialog: a title, a text and one button "Close".
QCoro::Task<> showInfo(QWidget* context, QString title, QString text, const Theme& theme);

// "Which store is this device in?": the stores (objects with "name") filtered by a search box;
// completes with the chosen store, or nothing for "Later".
QCoro::Task<std::optional<QJsonObject>> pickStore(QWidget* context, QJsonArray stores,
                                                  const Theme& theme);

} // namespace kivora
