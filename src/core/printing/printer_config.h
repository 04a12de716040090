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
    // Set once the server's bill printer has been offered to this till: staff may clear the
    // address afterwards, and the regular pulls must not bring it back.
    static constexpr auto kBillPulled = "printers.billPulled";

    // Whether a pull may take the server's bill printer into an empty address: only the first
    // time the server names one (`once`, the regular pulls), or always when staff ask ("Pull
    // from web").
    enum class BillPrinter { once, asked };

    explicit PrinterConfig(AppDb& db) : m_db(db) {}

    static QJsonObject defaultBill();
    QCoro::Task<QJsonObject> loadBill();
    QCoro::Task<> saveBill(QJsonObject bill);
    QCoro::Task<QList<KitchenPrinter>> loadKitchen();
    QCoro::Task<> saveKitchen(QList<KitchenPrinter> printers);
    QCoro::Task<QMap<QString, QString>> loadProductMap();
    QCoro::Task<> saveProductMap(QMap<QString, QString> map);
    // Replaces the kitchen set-up with the server's, and takes the server's bill printer when
    // this till has none (see BillPrinter); -1 when the server names no store.
    QCoro::Task<int> pullFromServer(PosApi& api, BillPrinter bill = BillPrinter::once);

private:
    QCoro::Task<> adoptBillPrinter(QJsonObject server, BillPrinter mode);

    AppDb& m_db;
};

} // namespace kivora
