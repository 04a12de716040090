#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kivora {

class AppDb;
class PosApi;

// A printer's port as stored or sent by the server: a number (truncated) 1..65535, else 9100.
int printerPort(const QJsonValue& v);

struct KitchenPrinter {
    QString name;
    QString ip;
    int port = 9100;
    QStringList cats;
    bool enabled = true;

    QJsonObject toJson() const;
    static KitchenPrinter fromJson(const QJsonObject& o);
    bool operator==(const KitchenPrinter&) const = default;
};

// The store's printers, kept as JSON texts in its local settings.
class PrinterConfig {
public:
    static constexpr auto kBill = "printers.bill";
    static constexpr auto kKitchen = "printers.kitchen";
    static constexpr auto kProductMap = "printers.productMap";

    explicit PrinterConfig(AppDb& db) : m_db(db) {}

    static QJsonObject defaultBill();
    QCoro::Task<QJsonObject> loadBill();
    QCoro::Task<> saveBill(QJsonObject bill);
    QCoro::Task<QList<KitchenPrinter>> loadKitchen();
    QCoro::Task<> saveKitchen(QList<KitchenPrinter> printers);
    QCoro::Task<QMap<QString, QString>> loadProductMap();
    QCoro::Task<> saveProductMap(QMap<QString, QString> map);
    // Replaces the kitchen set-up with the server's, and takes the server's bill printer when
    // this till has none; -1 when the server names no store.
    QCoro::Task<int> pullFromServer(PosApi& api);

private:
    QCoro::Task<> adoptBillPrinter(QJsonObject server);

    AppDb& m_db;
};

} // namespace kivora
