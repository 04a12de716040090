// The web orders answer: orders typed by guests, polled every few seconds. The call gives the
// pending list or throws; every line of every order can be shown on its card.
#include "fuzz_support.h"

#include "selling/web_orders.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace kivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ApiBench& bench = fuzz::ApiBench::get();
    const fuzz::Answer a = fuzz::splitAnswer(data, size);
    bench.answer(a.status, a.body);
    try {
        const WebOrdersAnswer answer = test::await(bench.api().pullWebOrders(7));
        FUZZ_CHECK(a.status >= 200 && a.status <= 299);
        for (const QJsonValue& order : answer.data)
            for (const QJsonValue& line : order.toObject().value(QLatin1String("items")).toArray())
                webOrderLineText(line.toObject());
    } catch (...) {
        fuzz::checkTranslation(std::current_exception());
    }
    return 0;
}
