// Whole jobs: the till's own documents as they always rendered, a receipt from another
// program's encoder, and jobs broken at every byte or scrambled at random.

#include "job_builder.h"

#include "escpos_framing.h"
#include "receipt_decoder.h"
#include "receipt_render.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using printer::test::Job;
using printer::test::tabletReceipt;

namespace {
// Returns an empty array when the file cannot be opened. Callers then fail on an empty job or a
// text mismatch.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pictures are saved only when KIVORA_SHOTS_DIR is set and the directory can be created. Otherwise
// the call does nothing.
void shot(const QImage& img, const QString& name) {
    const QString dir = qEnvironmentVariable("KIVORA_SHOTS_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        img.save(QDir(dir).filePath(name + ".png"));
}

// Where each command starts, walking the job the way the decoder does.
QList<qsizetype> commandStarts(const QByteArray& job) {
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < job.size();) {
        // A byte that does not start a command is stepped over one at a time. A command prefix
        // jumps by the framed length, so bytes inside a command's parameters are never taken as
        // new starts.
        if (!printer::isCommandPrefix(quint8(job[i]))) {
            ++i;
            continue;
        }
        starts << i;
        i += printer::frame(job, i).length;
    }
    return starts;
}
} // namespace

class TestJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The till's golden documents render as they did before the printer learnt more commands.
    // The test bill's total row is too wide for double size and now wraps as on paper.
    void tillDocumentsRenderAsBefore_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("paper");
        QTest::newRow("bill 80 mm") << "default_bill_K80" << 80;
        QTest::newRow("bill 58 mm") << "default_bill_K58" << 58;
        QTest::newRow("kitchen ticket") << "kitchen_ticket" << 80;
        QTest::newRow("test bill") << "test_bill" << 80;
        QTest::newRow("Z report") << "z_report" << 80;
    }
    // The golden job is decoded at the given paper width, and both its text and its PNG must match
    // the stored files exactly.
    void tillDocumentsRenderAsBefore() {
        QFETCH(QString, name);
        QFETCH(int, paper);
        const QByteArray job =
            readFile(QStringLiteral(KIVORA_TEST_DATA "/golden/%1.bin").arg(name));
        QVERIFY(!job.isEmpty());
        const QString expected =
            QStringLiteral(KIVORA_PRINTER_GOLDEN "/%1_%2").arg(name).arg(paper);
        const printer::Receipt r = printer::decode(job, paper);
        QCOMPARE(printer::renderText(r), QString::fromUtf8(readFile(expected + ".txt")));
        const QImage png = printer::renderPng(r);
        const QImage before(expected + ".png");
        QCOMPARE(png.size(), before.size());
        // The stored PNG is converted to the rendered format before comparing, so that only the
        // pixels count and not how the file was loaded.
        QVERIFY2(png == before.convertToFormat(png.format()), "the picture changed");
    }

    // The job comes from another program's encoder. Every command in it must render to text with
    // no leftover bytes and with no problems reported.
    void tabletReceiptPrintsWithoutStrayText() {
        const printer::Receipt r = printer::decode(tabletReceipt(), 80);
        shot(printer::renderPng(r), QStringLiteral("tablet_receipt"));
        const auto row = [](const QString& text, const QString& marks = {}, int columns = 42) {
            return marks.isEmpty() ? text + '\n'
                                   : text.leftJustified(columns + 2) + '[' + marks + "]\n";
        };
        QString text = printer::renderText(r);
        // Spaces before each newline are removed here, as rendered() does in the command tests, so
        // the rows below need no padding.
        text.replace(QRegularExpression(QStringLiteral(" +\n")), QStringLiteral("\n"));
        const QString expected =
            row("[status]") +
            row(QString::fromUtf8("        C a f é   L u m i è r e"), "bold 2x2 centre") +
            row("             12 Rue des Lilas", "centre") +
            row("Order 42 - table 7", "underline=\"Order 42\"") +
            row(QString::fromUtf8("2 x Crème brûlée                    €9,00")) +
            row(QString::fromUtf8("1 x Café                            €2,50")) +
            row("Prices include VAT 10%", "fontB", 56) +
            row(QString::fromUtf8("TOTAL                               €11,50"), "bold") +
            row("", "qr \"https://lumiere.example/r/42\" 100x100 centre") + row("", "centre") +
            row("", "barcode EAN13 \"590123412345\" 190x60 centre") +
            row("              5901234123457") + row("", "centre") + row("", "centre") +
            row("[drawer]") + QString(42, '-') + "  [cut]\n";
        QCOMPARE(text, expected);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    }

    // Cut anywhere, the job never crashes the printer, and a cut inside a command is reported
    // at the offset where that command began.
    void jobCutAtEveryByte() {
        const QByteArray full = tabletReceipt();
        const QList<qsizetype> starts = commandStarts(full);
        // Every prefix from 1 byte up to one byte short of the full job is decoded and rendered.
        for (qsizetype n = 1; n < full.size(); ++n) {
            const QByteArray part = full.left(n);
            const printer::Receipt r = printer::decode(part, 80);
            printer::renderText(r);
            qsizetype inside = -1;
            // A cut at n falls inside a command when the command starts before n and its framed
            // end lies beyond n. The last such start is the offset the final problem must name.
            for (qsizetype s : starts)
                if (s < n && s + printer::frame(full, s).length > n)
                    inside = s;
            if (inside >= 0) {
                QVERIFY2(
                    !r.problems.isEmpty() &&
                        r.problems.last().startsWith(QStringLiteral("offset %1: ").arg(inside)),
                    qPrintable(QStringLiteral("cut at %1: %2").arg(n).arg(r.problems.join('|'))));
            } else {
                // A cut between commands must decode cleanly with no problem at all.
                QVERIFY2(
                    r.problems.isEmpty(),
                    qPrintable(QStringLiteral("cut at %1: %2").arg(n).arg(r.problems.join('|'))));
            }
        }
    }

    // Scrambled jobs and raw noise: whatever comes, a receipt comes out.
    void scrambledJobsDoNotBreakThePrinter() {
        // The fixed seed makes every run scramble the same bytes, so a failure repeats.
        QRandomGenerator rng(20);
        const QByteArray base = tabletReceipt();
        for (int round = 0; round < 300; ++round) {
            QByteArray job = base;
            // Rounds corrupt between 1 and 8 bytes, cycling with the round number.
            for (int k = 0; k < 1 + round % 8; ++k)
                job[rng.bounded(int(job.size()))] = char(rng.bounded(256));
            // Every third round the job is replaced by 1 to 599 bytes of pure noise.
            if (round % 3 == 0) {
                job.resize(rng.bounded(1, 600));
                for (char& c : job)
                    c = char(rng.bounded(256));
            }
            // The paper width alternates between 58 and 80 mm. Only every tenth round also renders
            // a PNG.
            const printer::Receipt r = printer::decode(job, round % 2 ? 80 : 58);
            printer::renderText(r);
            if (round % 10 == 0)
                QVERIFY(!printer::renderPng(r).isNull());
        }
    }

    // A few bytes asking for endless paper give a bounded receipt.
    void hugeFeedsAreBounded() {
        // 4000 commands of 255 feed lines each ask for 1,020,000 lines. The decoder must cap this
        // at 20,000 lines and report it.
        Job j;
        for (int i = 0; i < 4000; ++i)
            j.esc('d', {255});
        const printer::Receipt r = printer::decode(j.bytes, 80);
        QVERIFY(r.lines.size() <= 20000);
        QVERIFY(!r.problems.isEmpty());
        const QImage png = printer::renderPng(r);
        QVERIFY(!png.isNull());
        QVERIFY(png.height() <= printer::kMaxPictureHeight);
    }
};

QObject* makeJobsTest() {
    return new TestJobs;
}

#include "tst_jobs.moc"
