#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

namespace kivora::test {

// One request as the scripted server received it.
struct SeenRequest {
    QByteArray method;
    QByteArray target;                     // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// What to do with a request.
struct Reply {
    enum class Mode { Answer, Stall, Drop, Hold };
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Further header lines, e.g. {"Location", "/elsewhere"}.
    QList<QPair<QByteArray, QByteArray>> headers = {};

    static Reply json(int status, const QByteArray& body) {
        return {Mode::Answer, status, body, "application/json", {}};
    }
    static Reply text(int status, const QByteArray& body) {
        return {Mode::Answer, status, body, "text/plain", {}};
    }
    static Reply redirect(int status, const QByteArray& location) {
        return {Mode::Answer, status, {}, "text/plain", {{"Location", location}}};
    }
    static Reply stall() { return {Mode::Stall, 0, {}, {}, {}}; }
    static Reply drop() { return {Mode::Drop, 0, {}, {}, {}}; }
    // Kept unanswered until the test calls `release` (answers in an order the test chooses).
    static Reply hold() { return {Mode::Hold, 0, {}, {}, {}}; }
};

// A small HTTP/1.1 server on loopback that answers from a script: exact statuses and bodies,
// a stalled answer, or a connection closed without one. With a certificate it speaks TLS.
class ScriptedHttpServer : public QObject {
public:
    using Script = std::function<Reply(const SeenRequest&)>;

    explicit ScriptedHttpServer(Script script, bool tls = false);
    ~ScriptedHttpServer() override;
    quint16 port() const;
    QString address() const; // scheme://127.0.0.1:port
    const QList<SeenRequest>& seen() const { return m_seen; }
    // Drops the requests seen so far: a server answering millions of them (a fuzz target)
    // would otherwise keep every one.
    void forgetSeen() { m_seen.clear(); }
    // Answers the n-th request that was held (0-based, in arrival order) with `reply`.
    void release(int n, const Reply& reply);
    int heldCount() const { return int(m_held.size()); }

private:
    void accept();
    class Impl;
    std::unique_ptr<Impl> d;
    Script m_script;
    bool m_tls;
    QList<SeenRequest> m_seen;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace kivora::test
