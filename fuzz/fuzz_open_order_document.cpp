// The stored open-order document of a table (which a crash may have torn) and a table of the
// server's open-tables answer turned into such a document. A document is read whole or not at
// all; what is read writes back to the same order; a document made from the server's record
// always reads back.
#include "fuzz_support.h"

#include "selling/order_model.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray text = fuzz::bytes(data + 1, size - 1);
    constexpr qint64 kSavedAt = 1741939200000;
    if (data[0] % 2 == 0) {
        const auto order = fromDocument(QString::fromUtf8(text), kSavedAt);
        if (order) {
            const auto again = fromDocument(QString::fromUtf8(toDocument(*order)), kSavedAt);
            FUZZ_CHECK(again && *again == *order);
        }
        return 0;
    }
    const QJsonObject record = QJsonDocument::fromJson(text).object();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(kSavedAt, Qt::UTC);
    const auto table = fromServerRecord(record, now);
    if (table) {
        const auto order = fromDocument(QString::fromUtf8(table->document), kSavedAt);
        FUZZ_CHECK(order.has_value());
        FUZZ_CHECK(!order->lines.isEmpty());
    }
    return 0;
}
