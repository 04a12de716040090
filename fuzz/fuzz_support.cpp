#include "fuzz_support.h"

#include "api/readable_error.h"
#include "scripted_http.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kivora::fuzz {

void startOnce() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Databases, journals and homes on a memory file system: a commit's fsync then costs
    // nothing, so every input still goes through the real files at many times the speed.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    test::isolateEnvironment();
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives until the process ends
}

struct ApiBench::Impl {
    test::Reply reply = test::Reply::json(200, "{}");
    ApiBench::Script script;
    test::ScriptedHttpServer server{
        [this](const test::SeenRequest& r) { return script ? script(r) : reply; }};
};

ApiBench::ApiBench() : d(new Impl) {
    m_client = new ApiClient(
        d->server.address(), [] { return QStringLiteral("token"); }, [] {});
    m_api = new PosApi(*m_client);
}

ApiBench& ApiBench::get() {
    startOnce();
    static ApiBench* bench = new ApiBench; // never destroyed: the server outlives every call
    return *bench;
}

void ApiBench::answer(int status, QByteArray body) {
    d->server.forgetSeen();
    d->script = nullptr;
    d->reply = test::Reply::json(status, std::move(body));
}

void ApiBench::answerBy(Script script) {
    d->server.forgetSeen();
    d->script = std::move(script);
}

QString ApiBench::address() const {
    return d->server.address();
}

Answer splitAnswer(const uint8_t* data, size_t size) {
    Answer a;
    if (size >= 2) {
        a.status = 200 + (data[0] << 8 | data[1]) % 400;
        data += 2;
        size -= 2;
    }
    a.body = bytes(data, size);
    return a;
}

void checkTranslation(const std::exception_ptr& error) {
    const ReadableError e = readableError(error, QStringLiteral("http://127.0.0.1"));
    FUZZ_CHECK(!e.code.isEmpty());
    FUZZ_CHECK(!e.message.isEmpty());
    FUZZ_CHECK(!e.detail || (!e.detail->isEmpty() && e.detail->size() <= 151));
    if (e.networkDown())
        FUZZ_CHECK(e.mayOpenOffline());
}

} // namespace kivora::fuzz
