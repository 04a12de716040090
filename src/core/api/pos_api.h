#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <optional>

namespace kivora {

class ApiClient;

// The server answered with an envelope whose "success" is not true.
class PosApiException : public std::exception {
public:
    PosApiException(QString error, QString message);
    const QString& error() const { return m_error; }
    const QString& message() const { return m_message; }
    // "PosApiException(<code>): <message>"
    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_error;
    QString m_message;
    QByteArray m_what;
};

struct CatalogAnswer {
    QJsonObject data;
    QJsonValue serverTime = QJsonValue(QJsonValue::Undefined); // undefined: no meta
};

struct PrintersAnswer {
    QJsonArray printers;
    QJsonObject mapping;
    QJsonValue franchiseId = QJsonValue(QJsonValue::Undefined);
};

struct WebOrdersAnswer {
    QJsonArray data;
    qint64 pending = 0;
    QJsonValue serverTime = QJsonValue(QJsonValue::Undefined);
};

// Body of a quick-added product; optional fields are sent only when set.
struct NewProduct {
    QString name;
    double price = 0;
    std::optional<qint64> categoryId;
    QString categoryName;
    std::optional<qint64> unitId;
    bool isService = false;
    QString printerName;
    bool isInactive = false;
    bool notForSelling = false;
};

struct NewCustomer {
    QString name;
    QString mobile, email, address, province, dob;
    std::optional<qint64> groupId;
    QString customerCode;
};

// The typed calls of the management server. Every call throws the HTTP client's error or
// PosApiException; none retries.
class PosApi {
public:
    static constexpr int kActivateTimeoutMs = 5000;
    static constexpr int kWebSsoTimeoutMs = 8000;
    static constexpr int kAppVersionTimeoutMs = 10000;

    explicit PosApi(ApiClient& client) : m_client(client) {}
    ApiClient& client() { return m_client; }

    // Checks the envelope and returns it whole; throws PosApiException when not successful.
    static QJsonObject unwrap(const QJsonValue& body);

    QCoro::Task<QJsonObject> activate(QString username, QString password, QString chainCode,
                                      QString deviceName, QString deviceUid,
                                      int callerTimeoutMs = kActivateTimeoutMs);
    QCoro::Task<QJsonArray> franchises();
    QCoro::Task<QJsonObject> setFranchise(qint64 franchiseId);
    QCoro::Task<QJsonObject> me();
    QCoro::Task<CatalogAnswer> catalog(qint64 locationId, std::optional<QString> since);
    // The same answer as it came, for the import to read straight into the tables.
    QCoro::Task<QByteArray> catalogBytes(qint64 locationId, std::optional<QString> since);
    QCoro::Task<PrintersAnswer> printers();
    QCoro::Task<QJsonObject> fetchStoreDocuments();
    QCoro::Task<QJsonObject> saveStoreDocuments(QJsonObject items);
    QCoro::Task<QJsonArray> pushInvoices(QJsonArray invoices);
    QCoro::Task<QJsonArray> pushOrderLogs(QJsonArray logs);
    QCoro::Task<QJsonObject> lastInvoiceNo(qint64 locationId, QString type);
    QCoro::Task<QJsonArray> pullOpenOrders();
    QCoro::Task<WebOrdersAnswer> pullWebOrders(qint64 locationId);
    QCoro::Task<QJsonObject> acceptWebOrder(qint64 id);
    QCoro::Task<QJsonObject> rejectWebOrder(qint64 id);
    QCoro::Task<QJsonArray> fetchNotices();
    QCoro::Task<QJsonObject> markNoticeRead(qint64 id);
    QCoro::Task<QJsonObject> webSso(int callerTimeoutMs = kWebSsoTimeoutMs);
    QCoro::Task<QJsonArray> findInvoices(QString from, QString to, QString q);
    QCoro::Task<QJsonObject> invoiceDetail(qint64 id);
    QCoro::Task<QJsonObject> catalogueOptions();
    QCoro::Task<QJsonObject> createProduct(NewProduct product);
    QCoro::Task<QJsonObject> createCustomer(NewCustomer customer);
    QCoro::Task<QJsonObject> createCategory(QString name);
    QCoro::Task<QJsonObject> createCustomerGroup(QString name);
    // The version record: the answer's "data" object when present, else the whole body.
    QCoro::Task<QJsonObject> appVersion();

    // Bodies as sent (keys in the documented order), for the two quick-add forms.
    static QByteArray createProductBody(const NewProduct& p);
    static QByteArray createCustomerBody(const NewCustomer& c);

private:
    // Query parameters as plain text (the client escapes them).
    using Query = QList<QPair<QString, QString>>;

    // `maxAnswerBytes` 0: the client's ordinary limit.
    QCoro::Task<QJsonObject> call(QByteArray verb, QString path, Query query = {},
                                  std::optional<QJsonObject> body = std::nullopt,
                                  int callerTimeoutMs = 0, qint64 maxAnswerBytes = 0);
    QCoro::Task<QJsonObject> dataObject(QByteArray verb, QString path, Query query = {},
                                        std::optional<QJsonObject> body = std::nullopt,
                                        int callerTimeoutMs = 0);
    QCoro::Task<QJsonArray> dataArray(QByteArray verb, QString path, Query query = {},
                                      std::optional<QJsonObject> body = std::nullopt);
    QCoro::Task<QJsonValue> sendRaw(QByteArray verb, QString path, QByteArray body);

    ApiClient& m_client;
};

} // namespace kivora
