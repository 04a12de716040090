#pragma once

#include "scripted_http.h"
#include "selling_fixture.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "selling/selling_core.h"

#include <QTcpServer>
#include <functional>
#include <memory>

namespace kivora::test {

inline QByteArray envelope(const QByteArray& data) {
    return "{\"success\":true,\"data\":" + data + "}";
}

// A shop with a loopback server that answers each request as `reply` says (by path), and a
// second client whose server is not there at all: its requests are refused before they leave.
struct ServedShop : Shop {
    std::function<Reply(const QByteArray& path)> reply = [](const QByteArray&) {
        return Reply::json(200, envelope("[]"));
    };
    ScriptedHttpServer server{
        [this](const SeenRequest& r) { return reply(r.target.split('?').first()); }};
    ApiClient client{server.address(), [] { return std::optional<QString>("tok"); }, [] {}};
    PosApi api{client};
    ApiClient nobodyClient{closedAddress(), [] { return std::optional<QString>("tok"); }, [] {}};
    PosApi nobody{nobodyClient};

    ServedShop() {
        s.api = &api;
        s.serverAddress = server.address();
    }

    int requests(const QByteArray& part) const {
        int n = 0;
        for (const SeenRequest& r : server.seen())
            n += r.target.contains(part) ? 1 : 0;
        return n;
    }

    // A selling screen's core over this shop's database and server, as the screen owns it.
    std::unique_ptr<SellingCore> core() {
        return std::make_unique<SellingCore>(SellingCore::Deps{db, session, clock, port, launcher,
                                                               &api, nullptr, nullptr, nullptr,
                                                               nullptr, server.address()});
    }

    // The stored open orders: table -> the names of its lines.
    QMap<qint64, QStringList> storedLines() {
        QMap<qint64, QStringList> out;
        for (const OpenOrder& row : await(db.openOrders())) {
            const TableOrder order = fromDocument(row.payload, row.updatedAt).value();
            QStringList names;
            for (const CartLine& l : order.lines)
                names << l.name;
            out.insert(row.tableNo, names);
        }
        return out;
    }

private:
    // An address on this machine where nothing listens.
    static QString closedAddress() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
};

} // namespace kivora::test
