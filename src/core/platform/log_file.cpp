/*
 * Installs a process-wide Qt message handler that copies every message above debug level, redacted
 * and timestamped, into kivora.log in a chosen folder. The handler then passes the message on to
 * whichever handler was active before. The sink, its mutex and the saved earlier handler live in
 * function-local statics, and every read or swap of the sink goes through that one lock. Before a
 * line would push the file past its cap, the numbered files are rotated by renaming. uninstall
 * puts the earlier handler back and closes the file.
 */
#include "log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <memory>

namespace kivora {

namespace {
// One open log: its folder, its size cap, how many files are kept (the current one plus numbered
// older ones), and the file being appended to.
struct Sink {
    QString folder;
    qint64 maxBytes = LogFile::kMaxBytes;
    int files = LogFile::kFiles;
    QFile file;
};

// Function-local statics are built on first call, and thread-safely, so the lock and the sink
// exist whenever the first message arrives.
QMutex& lock() {
    static QMutex m;
    return m;
}
std::unique_ptr<Sink>& sink() {
    static std::unique_ptr<Sink> s;
    return s;
}
// The handler that was active before install. Each message is forwarded to it so earlier
// destinations keep receiving it; it is null when there was none.
QtMessageHandler& previous() {
    static QtMessageHandler h = nullptr;
    return h;
}

// Index 0 is the current kivora.log, and n > 0 gives kivora.log.n; for example, n = 2 gives
// kivora.log.2.
QString nameOf(const Sink& s, int n) {
    const QString base = QDir(s.folder).filePath(QStringLiteral("kivora.log"));
    return n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
}

// Append mode keeps what an earlier run wrote. The result is false when the file cannot be opened
// in the folder.
bool openCurrent(Sink& s) {
    s.file.setFileName(nameOf(s, 0));
    return s.file.open(QIODevice::Append | QIODevice::WriteOnly);
}

// kivora.log.(files-1) is dropped, each older one moves up, and a fresh kivora.log starts.
void rotate(Sink& s) {
    // The file is closed first so the current file can be renamed.
    s.file.close();
    // With files = 3, kivora.log.2 is removed, then .1 becomes .2 and kivora.log becomes .1. With
    // files = 1 the loop is empty, and kivora.log itself is removed.
    QFile::remove(nameOf(s, s.files - 1));
    for (int n = s.files - 2; n >= 0; --n)
        QFile::rename(nameOf(s, n), nameOf(s, n + 1));
    // If reopening fails the file stays closed, and write drops every later line until install is
    // called again.
    openCurrent(s);
}

// The one-letter level mark written after the timestamp. '?' covers a type outside the five
// listed.
char levelOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'C';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

// The line is built and redacted before the lock is taken, so only the size check, the rotation
// and the write are serialised.
void write(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg)
        return;
    // A null category gives an empty name, so the line reads "time L : message".
    const QString category = context.category ? QString::fromLatin1(context.category) : QString();
    QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                   QLatin1Char(levelOf(type)) + QLatin1Char(' ') + category + QStringLiteral(": ") +
                   LogFile::redact(message);
    // Continuation lines are indented by four spaces, so only the first line of each entry starts
    // with a timestamp; for example, "a\nb" becomes "a\n    b".
    line.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker guard(&lock());
    Sink* s = sink().get();
    if (!s || !s->file.isOpen())
        return;
    // Only a file that already holds something is rotated. For example, with 1000 bytes held, a
    // cap of 1500 and a 600-byte line, 1600 > 1500, so the files rotate first.
    if (s->file.size() > 0 && s->file.size() + bytes.size() > s->maxBytes)
        rotate(*s);
    // A line longer than the whole file is cut: the cap holds whatever is logged.
    s->file.write(bytes.left(s->maxBytes));
    // Each line is flushed at once, so the file holds everything written up to the last message
    // even if the process then dies.
    s->file.flush();
}

// The file gets the redacted line first; the earlier handler then receives the original message
// unchanged.
void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    write(type, context, message);
    if (QtMessageHandler before = previous())
        before(type, context, message);
}
} // namespace

// Creating the folder and opening the file happen outside the lock; only the swap of the sink is
// locked. Replacing an installed sink destroys the old one, which closes its file.
void LogFile::install(const QString& folder, qint64 maxBytes, int files) {
    auto s = std::make_unique<Sink>();
    s->folder = folder;
    // A cap below 1024 bytes is raised to 1024, and a file count below one is raised to one.
    s->maxBytes = std::max<qint64>(maxBytes, 1024);
    s->files = std::max(files, 1);
    QDir().mkpath(folder);
    const bool opened = openCurrent(*s);
    {
        QMutexLocker guard(&lock());
        const bool wasInstalled = sink() != nullptr;
        sink() = std::move(s);
        // Only the first install saves the earlier handler. Saving again would record `handler`
        // itself as previous, and each message would then call itself without end.
        if (!wasInstalled)
            previous() = qInstallMessageHandler(handler);
    }
    // The warning is issued after the lock is released: it passes through `handler`, which takes
    // the same non-recursive mutex.
    if (!opened)
        qWarning("The log file cannot be written in %s", qPrintable(folder));
}

// The earlier handler is restored and the sink destroyed under the lock, so a message on another
// thread waits rather than meeting a sink that is being destroyed.
void LogFile::uninstall() {
    QMutexLocker guard(&lock());
    if (!sink())
        return;
    qInstallMessageHandler(previous());
    previous() = nullptr;
    sink().reset();
}

// Empty when no log is installed. Otherwise it is the path of kivora.log, even if that file failed
// to open.
QString LogFile::currentPath() {
    QMutexLocker guard(&lock());
    return sink() ? sink()->file.fileName() : QString();
}

// The four patterns run in order, each on the result of the one before.
QString LogFile::redact(QString line) {
    const auto opts = QRegularExpression::CaseInsensitiveOption;
    // An authorization header keeps its scheme's name and loses its credentials.
    static const QRegularExpression header(
        QStringLiteral(R"((authorization["']?\s*[:=]\s*["']?)((?:bearer|basic|token|digest)\s+)?)"
                       R"([^\s"',;}]+)"),
        opts);
    // A bearer token quoted anywhere else.
    static const QRegularExpression bearer(QStringLiteral(R"(\b(bearer)\s+[^\s"',;]+)"), opts);
    // A secret-like key name, optionally prefixed as in access_token or api_key, followed by ':'
    // or '=', keeps its name and separator. Its value is hidden up to the next space, quote, '&',
    // ',', ';' or '}'.
    static const QRegularExpression named(
        QStringLiteral(R"(((?:access_|device_|refresh_|api_|x-api-)?(?:token|password|passwd|)"
                       R"(pass|pin|secret|key|card_?number|cvv|cvc)["']?\s*[:=]\s*["']?))"
                       R"([^\s"'&,;}]+)"),
        opts);
    // Matches 13 to 19 digits, each optionally followed by one space or dash, with no digit just
    // before or after. For example, "1234 5678 9012 3456" has 16 digits and is masked.
    static const QRegularExpression card(QStringLiteral(R"((?<!\d)(?:\d[ -]?){12,18}\d(?!\d))"));
    // The header pattern runs first. "Authorization: Bearer abc" becomes "Authorization: Bearer
    // [hidden]", which the bearer pattern then only rewrites to the same text.
    line.replace(header, QStringLiteral("\\1\\2[hidden]"));
    line.replace(bearer, QStringLiteral("\\1 [hidden]"));
    line.replace(named, QStringLiteral("\\1[hidden]"));
    line.replace(card, QStringLiteral("[number hidden]"));
    return line;
}

} // namespace kivora
