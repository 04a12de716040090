#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class QWidget;

namespace kivora {

class PosMau;

// An information dialog: a title, a text and one button "Close".
QCoro::Task<> hopThongTin(QWidget* context, QString title, QString text, const PosMau& mau);

// "Which store is this device in?": the stores (objects with "name") filtered by a search box;
// completes with the chosen store, or nothing for "Later".
QCoro::Task<std::optional<QJsonObject>> chonQuan(QWidget* context, QJsonArray stores,
                                                 const PosMau& mau);

} // namespace kivora
