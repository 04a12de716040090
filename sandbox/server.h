#pragma once

#include "sandbox_db.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <optional>

namespace sandbox {

// Faults the server can be told to inject into API answers, for failure tests.
struct Faults {
    int latencyMs = 0;       // added before every answer
    int status = 0;          // answer this status (with an error envelope) instead
    double share = 1.0;      // share of requests the status/malformed/drop faults hit (0..1)
    bool malformed = false;  // answer 200 with a body that is not JSON
    bool drop = false;       // close the connection without an answer
    bool lostAnswer = false; // do the work, then close the connection without the answer
    QString onlyPath;        // limit the faults to paths containing this text
    QJsonObject toJson() const;
    void apply(const QJsonObject& o);
};

struct Device {
    QString uid;
    int businessId = 0;
    std::optional<int> franchiseId;
    std::optional<int> posNo;
    int userId = 0;
    int locationId = 0;
};

// The query parameters of a request, each name and value fully decoded as web servers do:
// "+" is a space and every percent escape is undone (UTF-8).
class QueryValues {
public:
    explicit QueryValues(const QByteArray& encodedQuery);
    // The first value given for `name`; empty when there is none.
    QString value(const QString& name) const;

private:
    QList<QPair<QString, QString>> m_items;
};

struct Call {
    const QHttpServerRequest& request;
    QStringList args; // captures of the path pattern
    QJsonObject body; // the JSON body, when it is an object
    QueryValues query;
    std::optional<Device> device;
};

struct Answer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";

    static Answer ok(const QJsonValue& data, const QJsonObject& meta = {});
    static Answer fail(int status, const QString& error, const QString& message);
    static Answer raw(const QByteArray& bytes, const QByteArray& type);
};

// The HTTP front: routing, device-token check, fault injection and the loopback-only control
// path "/__control".
class SandboxServer : public QAbstractHttpServer {
public:
    using Handler = std::function<Answer(Call&)>;

    SandboxServer(SandboxDb& db, Faults faults, QObject* parent = nullptr);
    quint16 start(quint16 port);
    QString origin() const { return m_origin; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void route(const char* method, const QString& pattern, bool auth, Handler handler);
    void registerRoutes();
    std::optional<Device> deviceFor(const QHttpServerRequest& request);
    void write(QTcpSocket* socket, const Answer& answer, int delayMs);
    bool faultHits(const QString& path);

    struct Route {
        QByteArray method;
        QRegularExpression pattern;
        bool auth;
        Handler handler;
    };
    SandboxDb& m_db;
    Faults m_faults;
    QList<Route> m_routes;
    QString m_origin;
    qint64 m_injected = 0; // answers the faults changed since start
};

} // namespace sandbox
