// The server's envelope and the till's words for a failure: any status and any body, through
// the real HTTP client on loopback. A call either gives the envelope's data or throws, and
// whatever it throws translates into a message the staff can read.
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace kivora;

namespace {

QCoro::Task<> oneCall(PosApi& api, uint8_t which) {
    switch (which % 4) {
    case 0:
        co_await api.me();
        break;
    case 1:
        co_await api.franchises();
        break;
    case 2:
        co_await api.lastInvoiceNo(1, QStringLiteral("sell"));
        break;
    default:
        co_await api.appVersion();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzz::ApiBench& bench = fuzz::ApiBench::get();
    const fuzz::Answer a = fuzz::splitAnswer(data + 1, size - 1);
    bench.answer(a.status, a.body);
    try {
        test::await(oneCall(bench.api(), data[0]));
        // Only a successful status gives data.
        FUZZ_CHECK(a.status >= 200 && a.status <= 299);
    } catch (...) {
        fuzz::checkTranslation(std::current_exception());
    }
    return 0;
}
