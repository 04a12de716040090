#pragma once

#include "api/api_client.h"
#include "api/pos_api.h"
#include "scripted_http.h"
#include "test_env.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A broken invariant: reported like a sanitizer finding, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace kivora::fuzz {

// The application object and a throw-away home, made once per process.
void startOnce();

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A loopback server that gives every request the answer set last, with the till's own HTTP
// client and API calls pointed at it.
class ApiBench {
public:
    using Script = std::function<test::Reply(const test::SeenRequest&)>;
    static ApiBench& get();
    void answer(int status, QByteArray body);
    // Answers each request as `script` says (e.g. by its path) until `answer` is called.
    void answerBy(Script script);
    kivora::PosApi& api() { return *m_api; }
    kivora::ApiClient& client() { return *m_client; }
    QString address() const;

private:
    ApiBench();
    struct Impl;
    Impl* d;
    kivora::ApiClient* m_client;
    kivora::PosApi* m_api;
};

// The status and body an input describes: two bytes of status (held to 200..599), then the
// body.
struct Answer {
    int status = 200;
    QByteArray body;
};
Answer splitAnswer(const uint8_t* data, size_t size);

// Checks what the till would show for a failed call: readableError never throws, always gives a
// code and a message, and its quoted excerpt of the server's text stays short.
void checkTranslation(const std::exception_ptr& error);

} // namespace kivora::fuzz
