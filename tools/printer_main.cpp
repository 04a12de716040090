// kivora-printer: a virtual ESC/POS network printer. Each connection is one job; the raw
// bytes, a text rendering and a PNG picture of the receipt are written to the output folder.

#include "escpos_framing.h"
#include "receipt_decoder.h"
#include "receipt_render.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace {
// Answers the status queries as they arrive, the way a printer does while the job is still
// coming: the sender may wait for the answer before it goes on.
void answerStatus(const QByteArray& job, qsizetype& scanned, QTcpSocket* socket) {
    for (int n : printer::statusQueries(job, scanned))
        if (n >= 1 && n <= 4 && socket->state() == QAbstractSocket::ConnectedState)
            // Online, cover shut, no error, paper present: only the fixed bits are set.
            socket->write(QByteArray(1, char(0x12)));
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivora-printer"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("A virtual ESC/POS network receipt printer."));
    cli.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), "TCP port on 127.0.0.1 (0: a free one).",
                                  "n", "9100");
    const QCommandLineOption out(QStringLiteral("out"), "Folder for job-NNNN.bin/.txt/.png.", "dir",
                                 "printer-jobs");
    const QCommandLineOption paper(QStringLiteral("paper"), "Paper width in mm: 80 or 58.", "mm",
                                   "80");
    const QCommandLineOption fail(QStringLiteral("fail"), "Refuse every connection.");
    const QCommandLineOption stall(QStringLiteral("stall"), "Accept connections and never read.");
    cli.addOptions({port, out, paper, fail, stall});
    cli.process(app);

    const QString folder = cli.value(out);
    QDir().mkpath(folder);
    const int paperMm = cli.value(paper).toInt() <= 58 ? 58 : 80;

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, quint16(cli.value(port).toUInt()))) {
        std::fprintf(stderr, "kivora-printer: cannot listen: %s\n",
                     qPrintable(server.errorString()));
        return 1;
    }
    const quint16 bound = server.serverPort();
    if (cli.isSet(fail)) {
        // Nothing listens on the port any more: connections are refused by the system.
        server.close();
        std::printf("refusing connections on 127.0.0.1:%u\n", unsigned(bound));
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    std::printf("listening on 127.0.0.1:%u, %d mm paper, jobs in %s\n", unsigned(bound), paperMm,
                qPrintable(QDir(folder).absolutePath()));
    std::fflush(stdout);

    int jobNo = 0;
    const bool stalling = cli.isSet(stall);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            if (stalling) {
                // Take nothing from the connection: the sender's buffers fill and it waits.
                s->setReadBufferSize(1);
                continue;
            }
            auto* data = new QByteArray;
            auto* scanned = new qsizetype(0);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, data, scanned] {
                *data += s->readAll();
                answerStatus(*data, *scanned, s);
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, [&, s, data, scanned] {
                *data += s->readAll();
                if (!data->isEmpty()) {
                    const QString base = QDir(folder).filePath(
                        QStringLiteral("job-%1").arg(++jobNo, 4, 10, QLatin1Char('0')));
                    QFile bin(base + ".bin");
                    if (bin.open(QIODevice::WriteOnly))
                        bin.write(*data);
                    bin.close(); // complete before the picture, which marks the job as done
                    const printer::Receipt r = printer::decode(*data, paperMm);
                    QFile txt(base + ".txt");
                    if (txt.open(QIODevice::WriteOnly))
                        txt.write(printer::renderText(r).toUtf8());
                    txt.close();
                    // Written under a temporary name and renamed, so a reader never sees half.
                    printer::renderPng(r).save(base + ".png.part", "PNG");
                    QFile::rename(base + ".png.part", base + ".png");
                    std::printf(
                        "job %04d: %lld bytes, %lld lines, %d cut(s), %lld problem(s) -> %s.png\n",
                        jobNo, qint64(data->size()), qint64(r.lines.size()), r.cuts,
                        qint64(r.problems.size()), qPrintable(base));
                    std::fflush(stdout);
                }
                delete data;
                delete scanned;
                s->deleteLater();
            });
        }
    });
    return QCoreApplication::exec();
}
