#pragma once

#include "scripted_http.h"
#include "selling_fixture.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "selling/background_refresh.h"
#include "selling/open_table_sync.h"
#include "selling/web_orders.h"

#include <deque>

namespace kivora::test {

inline QByteArray env(const QByteArray& data) {
    return "{\"success\":true,\"data\":" + data + "}";
}

// A shop whose server is a script: each path answers what the test says.
struct Online : Shop {
    QHash<QByteArray, QByteArray> answers; // path prefix -> data
    QSet<QByteArray> down;                 // path prefixes that drop the connection
    QSet<QByteArray> held;                 // path prefixes kept unanswered until released
    bool stallAll = false;                 // no request is ever answered
    // Replies given in turn, before the rules above, to paths that contain the key.
    QHash<QByteArray, std::deque<Reply>> turns;
    ScriptedHttpServer server{[this](const SeenRequest& r) {
        if (stallAll)
            return Reply::stall();
        const QByteArray path = r.target.split('?').first();
        for (auto it = turns.begin(); it != turns.end(); ++it)
            if (path.contains(it.key()) && !it.value().empty()) {
                const Reply reply = it.value().front();
                it.value().pop_front();
                return reply;
            }
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            if (path.contains(*it))
                return Reply::hold();
        for (auto it = down.cbegin(); it != down.cend(); ++it)
            if (path.contains(*it))
                return Reply::drop();
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            if (path.contains(it.key()))
                return Reply::json(200, env(it.value()));
        return Reply::json(200, env("[]"));
    }};
    ApiClient client{server.address(), [] { return std::optional<QString>("tok"); }, [] {}};
    PosApi api{client};
    OpenTableSync sync{s, session};
    WebOrders web{s, sync};
    BackgroundRefresh refresh{s, session, sync, web, nullptr};

    explicit Online(QHash<QString, QString> settings = {}) : Shop(false, std::move(settings)) {
        s.api = &api;
        s.serverAddress = server.address();
    }
    int requests(const QByteArray& part) const {
        int n = 0;
        for (const SeenRequest& r : server.seen())
            n += r.target.contains(part) ? 1 : 0;
        return n;
    }
};

} // namespace kivora::test
