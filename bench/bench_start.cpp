// Cold start of the till with an empty profile until its sign-in screen is painted, against a
// bare Qt Widgets window started the same way, and against the same window drawing one line of
// text, alternating runs in one session.
//
//   kivora_bench_start [runs]        (at least 10; 12 unless told)
//
// Each run gets a fresh home and XDG folders, so the till finds no settings, no database and
// no store. The till's runs also report the steps of its start (KIVORA_START_TRACE), printed as
// the median time of each. Ends with:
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

// The till's own marks of its start ("start <ms> <step>" on standard error), by step.
using Marks = QList<std::pair<QString, double>>;

Marks readMarks(const QByteArray& err) {
    Marks out;
    for (const QByteArray& line : err.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 3 && f[0] == "start")
            out.append(
                {QString::fromUtf8(line.mid(f[0].size() + f[1].size() + 2)), f[1].toDouble()});
    }
    return out;
}

// Milliseconds from launch until the program says "painted", or -1; the till's marks into
// `marks` when given.
qint64 startUntilPainted(const QString& program, const QStringList& args = {},
                         Marks* marks = nullptr) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("KIVORA_EXIT_AFTER_PAINT"), QStringLiteral("1"));
    if (marks)
        env.insert(QStringLiteral("KIVORA_START_TRACE"), QStringLiteral("1"));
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
    const QByteArray err = p.readAllStandardError();
    if (ms < 0)
        std::fprintf(stderr, "%s did not paint: %s\n", qPrintable(program), err.constData());
    else if (marks)
        *marks = readMarks(err);
    return ms;
}

template <typename T> T median(QList<T> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? T(-1) : v[v.size() / 2];
}

// Where the till's start goes: the median time of each step after the one before it, and
// before main() (the whole start less the last mark: loading the program and its libraries,
// and the time from the paint to the word "painted").
void printSteps(const QList<Marks>& runs, const QList<qint64>& totals) {
    if (runs.isEmpty() || runs.first().isEmpty())
        return;
    QList<double> beforeMain;
    for (qsizetype r = 0; r < runs.size(); ++r)
        if (!runs[r].isEmpty())
            beforeMain.append(double(totals[r]) - runs[r].last().second);
    std::printf("till's start by step (median ms): before main and after the paint %.1f",
                median(beforeMain));
    const Marks& first = runs.first();
    for (qsizetype i = 1; i < first.size(); ++i) {
        QList<double> step;
        for (const Marks& m : runs)
            if (m.size() == first.size())
                step.append(m[i].second - m[i - 1].second);
        std::printf(", %s %.1f", qPrintable(first[i].first), median(step));
    }
    std::printf("\n");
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
    QList<Marks> steps;
    for (int i = 0; i < runs; ++i) {
        steps.append(Marks());
        ours.append(startUntilPainted(till, {}, &steps.last()));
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
    printSteps(steps, ours);
    std::printf("RESULT start_ratio %.3f\n", double(a) / double(std::max<qint64>(1, b)));
    std::printf("RESULT start_text_ratio %.3f\n", double(a) / double(std::max<qint64>(1, c)));
    std::printf("RESULT start_libs_floor_ratio %.3f\n", double(d) / double(std::max<qint64>(1, b)));
    return 0;
}
