#pragma once

#include "selling_checks.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <memory>

namespace kivora {

class OpenTableSync;
class SellingState;

// One line of a web order's card.
QString webOrderLineText(const QJsonObject& line);

// Orders guests placed for a table on the web (QR orders): polled every 10 seconds, then
// accepted into a table or rejected.
class WebOrders {
public:
    WebOrders(SellingState& state, OpenTableSync& sync)
        : m_s(state), m_sync(sync), m_checks(state) {}
    // Hands each accept still waiting for the server what it needs to finish without the
    // screen: accepted after the screen closed, its lines go to the table's stored order.
    ~WebOrders();

    const QJsonArray& pending() const { return m_pending; }
    QCoro::Task<> pollWebOrders();
    // Refuses (with the reason, nothing sent or added) an order whose table number names no
    // table or that has a line with a quantity below 1 or a negative price.
    QCoro::Task<> acceptWebOrder(QJsonObject order);
    QCoro::Task<> rejectWebOrder(QJsonObject order);

private:
    void forget(qint64 id);
    // The accept itself, once the order is known to be neither accepted nor being accepted:
    // true when its lines were added to a table.
    QCoro::Task<bool> acceptNow(QJsonObject order, qint64 id);

    SellingState& m_s;
    OpenTableSync& m_sync;
    SellingChecks m_checks;
    QJsonArray m_pending;
    // Orders being accepted now, and those accepted since the last poll: a double tap, or an
    // answer that lists one order twice, must not put its lines on a table twice.
    QSet<qint64> m_accepting;
    QSet<qint64> m_accepted;
    // Orders whose accept went out but whose answer was lost, by id: kept on screen until an
    // accept here settles them or the staff leave them to another till.
    QHash<qint64, QJsonObject> m_doubtful;
    // The accepts waiting for the server, by order id.
    struct Running;
    QHash<qint64, std::shared_ptr<Running>> m_running;
};

} // namespace kivora
