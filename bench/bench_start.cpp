// Cold start of the till with an empty profile until its sign-in screen is painted, against a
// bare Qt Widgets window started the same way, and against the same window drawing one line of
// text, alternating runs in one session.
//
//   kivora_bench_start [runs]        (at least 10; 12 unless told)
//
// Each run gets a fresh home and XDG folders, so the till finds no settings, no database and
// no store. Ends with:
//   RESULT start_ratio <till median / bare median>
//   RESULT start_text_ratio <till median / bare-with-text median>
//   RESULT start_libs_floor_ratio <bare window linked with the till's libraries / bare median>
// The last is no goal but the bound under the first two: the same bare window, with the
// libraries the till needs (network, serial port, keychain, SQLite, JSON) loaded and unused.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Milliseconds from launch until the program says "painted", or -1.
qint64 startUntilPainted(const QString& program, const QStringList& args = {}) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("KIVORA_EXIT_AFTER_PAINT"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray out;
    qint64 ms = -1;
    while (ms < 0 && p.waitForReadyRead(60000)) {
        out += p.readAllStandardOutput();
        if (out.contains("painted"))
            ms = t.elapsed();
    }
    if (!p.waitForFinished(30000))
        p.kill();
    if (ms < 0)
        std::fprintf(stderr, "%s did not paint: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
    return ms;
}

qint64 median(QList<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = std::max(10, argc > 1 ? QByteArray(argv[1]).toInt() : 12);
    const QString till = QStringLiteral(KIVORA_CLIENT_BIN);
    const QString bare = QStringLiteral(KIVORA_BARE_BIN);
    const QString linked = QStringLiteral(KIVORA_BARE_LINKED_BIN);
    const QStringList text{QStringLiteral("--text")};
    startUntilPainted(till); // loads the libraries into the page cache once, for all
    startUntilPainted(bare);
    startUntilPainted(bare, text);
    startUntilPainted(linked);
    QList<qint64> ours, base, withText, withLibs;
    for (int i = 0; i < runs; ++i) {
        ours.append(startUntilPainted(till));
        base.append(startUntilPainted(bare));
        withText.append(startUntilPainted(bare, text));
        withLibs.append(startUntilPainted(linked));
    }
    if (ours.contains(-1) || base.contains(-1) || withText.contains(-1) || withLibs.contains(-1))
        return 1;
    const qint64 a = median(ours), b = median(base), c = median(withText), d = median(withLibs);
    std::printf("start to painted sign-in: till median %lld ms, bare window median %lld ms, "
                "bare window with a line of text median %lld ms, bare window with the till's "
                "libraries median %lld ms (%d runs each)\n",
                a, b, c, d, runs);
    std::printf("RESULT start_ratio %.3f\n", double(a) / double(std::max<qint64>(1, b)));
    std::printf("RESULT start_text_ratio %.3f\n", double(a) / double(std::max<qint64>(1, c)));
    std::printf("RESULT start_libs_floor_ratio %.3f\n", double(d) / double(std::max<qint64>(1, b)));
    return 0;
}
