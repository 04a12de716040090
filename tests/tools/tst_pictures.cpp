// The PNG: codes scan back to their data with a real reader, images come out dot for dot, and
// the line attributes are where the paper would have them.

#include "job_builder.h"

#include "receipt_decoder.h"
#include "receipt_render.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using printer::kPaperMargin;
using printer::test::Job;

namespace {
// A pixel counts as ink when its grey value is below 128. This holds for both the rendered and the
// drawn test images.
bool isInk(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) < 128;
}

// What a scanner reads in the picture: "QR-Code:https://...", one symbol per line.
QString scan(const QImage& img) {
    // When zbarimg is not installed, a message comes back instead of scan output, so the
    // comparison fails and shows why.
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        return QStringLiteral("zbarimg is missing (Debian package zbar-tools)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.png"));
    img.save(path);
    QProcess p;
    p.start(zbarimg, {QStringLiteral("--quiet"), path});
    // The process is given up to 30 seconds. Only its standard output is used, trimmed of the
    // final newline.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QImage render(const QByteArray& job, int paperMm = 80) {
    return printer::renderPng(printer::decode(job, paperMm));
}

// A logo with curves, diagonals and single dots, so that a shifted row, a swapped bit or a
// dropped column shows.
QImage logo(int width, int height) {
    // The logo is drawn with the pen and brush set explicitly, so its ink is the same on every run
    // and can serve as the expected image.
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(2, 2, width / 2, height - 5);
    p.drawLine(0, height - 1, width - 1, 0);
    p.fillRect(width - 12, 3, 9, 9, Qt::black);
    p.end();
    // A single dot is placed every third row at a column that moves by 7 and wraps modulo the
    // width.
    for (int i = 0; i < height; i += 3)
        img.setPixel((i * 7) % width, i, qRgb(0, 0, 0));
    img.setPixel(width - 1, height - 1, qRgb(0, 0, 0));
    return img;
}

// Counts ink pixels in the rectangle with both edges included, because QRect's bottom() and
// right() are the last pixels inside it.
int inkCount(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += isInk(img, x, y);
    return n;
}
} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void codesScanBack_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<QString>("expected");
        // The expected string is zbarimg's symbol type, a colon, and the decoded data.
        QTest::newRow("QR") << Job().qr("https://kivora.example/r/Q001-260305-00042").bytes
                            << "QR-Code:https://kivora.example/r/Q001-260305-00042";
        QTest::newRow("QR centred, small modules")
            << Job().esc('a', {1}).qr("Ban 12 / Table 12", 3).bytes << "QR-Code:Ban 12 / Table 12";
        QTest::newRow("EAN-13") << Job().barcode(67, "400638133393").bytes
                                << "EAN-13:4006381333931";
        QTest::newRow("EAN-13 with its check digit")
            << Job().gs('w', {2}).barcode(67, "5901234123457").bytes << "EAN-13:5901234123457";
        // The seven digits come back with a check digit added, 96385074.
        QTest::newRow("EAN-8") << Job().barcode(68, "9638507").bytes << "EAN-8:96385074";
        // The reader reports UPC-A as EAN-13 with a leading zero and the check digit added.
        QTest::newRow("UPC-A") << Job().barcode(65, "03600029145").bytes << "EAN-13:0036000291452";
        QTest::newRow("CODE39") << Job().barcode(69, "KIVORA-42").bytes << "CODE-39:KIVORA-42";
        // "{B" selects code set B and is not part of the data.
        QTest::newRow("CODE128 code set B")
            << Job().barcode(73, "{BInv No. 42").bytes << "CODE-128:Inv No. 42";
        // After "{C" each byte holds a pair of digits: 0x0C is 12, 0x22 is 34, 0x38 is 56 and 0x4E
        // is 78.
        QTest::newRow("CODE128 code set C")
            << Job().barcode(73, QByteArray("{C\x0C\x22\x38\x4E", 6)).bytes << "CODE-128:12345678";
        QTest::newRow("ITF") << Job().barcode(70, "12345670").bytes << "I2/5:12345670";
        QTest::newRow("NUL-terminated form")
            << Job().gs('k', {2}).text("400638133393").raw({0}).bytes << "EAN-13:4006381333931";
    }
    void codesScanBack() {
        QFETCH(QByteArray, job);
        QFETCH(QString, expected);
        QCOMPARE(scan(render(job)), expected);
    }

    // The logo comes out dot for dot whichever image command carries it, where the alignment
    // puts it.
    void imagesReproduceDotForDot_data() {
        // The left column is where the logo's first dot must land, measured from the paper margin.
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<int>("left");
        const QImage img = logo(72, 48);
        QTest::newRow("raster") << Job().raster(img).bytes << 0;
        // The expected offsets take 504 dots as the printable width. Centring gives (504 − 72) / 2
        // = 216 and right alignment gives 504 − 72 = 432.
        QTest::newRow("raster centred") << Job().esc('a', {1}).raster(img).bytes << (504 - 72) / 2;
        QTest::newRow("raster right") << Job().esc('a', {2}).raster(img).bytes << 504 - 72;
        QTest::newRow("graphics") << Job().graphics(img).bytes << 0;
        QTest::newRow("bit image stripes") << Job().bitImageStripes(img).bytes << 0;
        // A 40-dot left margin shifts the image by 40 dots.
        QTest::newRow("raster after a left margin")
            << Job().gs('L', {40, 0}).raster(img).bytes << 40;
    }
    void imagesReproduceDotForDot() {
        QFETCH(QByteArray, job);
        QFETCH(int, left);
        const QImage expected = logo(72, 48);
        const QImage png = render(job);
        QVERIFY(png.height() >= 2 * kPaperMargin + expected.height());
        int wrong = 0;
        // Every logo pixel is compared with the PNG at the margin plus the expected offset. A
        // single wrong dot fails the case.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                wrong +=
                    isInk(png, kPaperMargin + left + x, kPaperMargin + y) != isInk(expected, x, y);
        QCOMPARE(wrong, 0);
        // Nothing else is printed.
        QCOMPARE(inkCount(png, png.rect()), inkCount(expected, expected.rect()));
    }

    // The param value is the ESC - argument, and −1 means underline is set through ESC ! 0x80
    // instead. The thickness is the number of rows that must be fully inked under the word.
    void underlinedWordHasItsLine_data() {
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("thickness");
        QTest::newRow("one dot") << 1 << 1;
        QTest::newRow("two dots") << 2 << 2;
        QTest::newRow("one dot through ESC !") << -1 << 1;
    }
    void underlinedWordHasItsLine() {
        QFETCH(int, param);
        QFETCH(int, thickness);
        Job job;
        job.text("Plain ");
        // Both ESC - 0 and ESC ! 0 follow the word, so underline ends whichever command set it.
        param < 0 ? job.esc('!', {0x80}) : job.esc('-', {param});
        job.text("word").esc('-', {0}).esc('!', {0}).line(" end");
        const printer::Receipt r = printer::decode(job.bytes);
        const QImage png = printer::renderPng(r);
        // "Plain " fills cells 0 to 5, so "word" runs from cell 6 to the last dot of cell 9.
        const int wordLeft = kPaperMargin + r.lines[0].cells[6].x;
        const int wordRight = kPaperMargin + r.lines[0].cells[9].x + printer::kFontAWidth - 1;
        // Rows under the text where a full-width run of ink can only be an underline.
        int underlineRows = 0;
        // Only rows inside the text height are scanned. A row counts when every pixel under the
        // word is ink.
        for (int y = kPaperMargin; y < kPaperMargin + printer::kTextHeight; ++y) {
            bool under = true, elsewhere = false;
            for (int x = wordLeft; x <= wordRight; ++x)
                under = under && isInk(png, x, y);
            // Six inked pixels in a row to the left of the word mark that row as underlining
            // "Plain" as well. It may not coincide with an underline row.
            for (int x = kPaperMargin; x < wordLeft - 1; ++x)
                elsewhere = elsewhere ||
                            (isInk(png, x, y) && isInk(png, x + 1, y) && isInk(png, x + 2, y) &&
                             isInk(png, x + 3, y) && isInk(png, x + 4, y) && isInk(png, x + 5, y));
            underlineRows += under;
            QVERIFY2(!under || !elsewhere,
                     qPrintable(QString("row %1 underlines \"Plain\"").arg(y)));
        }
        QCOMPARE(underlineRows, thickness);
    }

    void reverseIsWhiteOnBlack() {
        const printer::Receipt r =
            printer::decode(Job().gs('B', {1}).text("REV").gs('B', {0}).line(" normal").bytes);
        const QImage png = printer::renderPng(r);
        // "REV" fills the first three cells. The normal rectangle is moved four cells along to
        // cover "nor" in " normal".
        const QRect reversed(kPaperMargin, kPaperMargin, 3 * printer::kFontAWidth,
                             printer::kTextHeight);
        const QRect normal = reversed.translated(4 * printer::kFontAWidth, 0);
        const int area = reversed.width() * reversed.height();
        // Reversed cells must be more than 60% ink. The normal cells must hold some ink, for their
        // letters, but less than 30%.
        QVERIFY2(inkCount(png, reversed) > area * 6 / 10, "the reversed cells are not dark");
        QVERIFY2(inkCount(png, normal) < area * 3 / 10, "the normal cells are dark");
        QVERIFY(inkCount(png, normal) > 0);
    }

    // An upside-down line is the same line turned half a turn about its middle.
    void upsideDownIsTheLineTurned() {
        const QByteArray text = "Upside 123";
        const QImage normal = render(Job().esc('a', {0}).line(text).bytes);
        const QImage turned = render(Job().esc('{', {1}).line(text).bytes);
        QCOMPARE(turned.size(), normal.size());
        const QRect line(0, kPaperMargin, normal.width(), printer::kTextHeight);
        int ink = 0, wrong = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x) {
                const bool a = isInk(normal, x, y);
                // The line band is turned half a turn. x maps to right − x, and y maps to top +
                // (top + height − 1 − y), which keeps it inside the same band.
                const bool b =
                    isInk(turned, line.right() - x, 2 * line.top() + line.height() - 1 - y);
                ink += a;
                wrong += a != b;
            }
        QVERIFY(ink > 100);
        // Glyphs drawn turned are smoothed a little differently; the shape must be the same.
        QVERIFY2(wrong * 20 < ink, qPrintable(QString("%1 of %2 dots differ").arg(wrong).arg(ink)));
    }

    // The paper moves by the line spacing: two lines' letters are that many dots apart.
    void lineSpacingMovesThePaper_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<int>("pitch");
        // "H" is printed on two lines, and the gap between the tops of their ink must equal the
        // paper movement.
        QTest::newRow("default") << Job().line("H").line("H").bytes << printer::kTextHeight;
        QTest::newRow("ESC 3") << Job().esc('3', {60}).line("H").line("H").bytes << 60;
        QTest::newRow("ESC 2 after ESC 3")
            << Job().esc('3', {60}).esc('2').line("H").line("H").bytes << printer::kTextHeight;
        QTest::newRow("ESC J") << Job().text("H").esc('J', {80}).line("H").bytes << 80;
        // ESC d 3 moves three text heights before the second "H".
        QTest::newRow("ESC d") << Job().text("H").esc('d', {3}).line("H").bytes
                               << 3 * printer::kTextHeight;
    }
    void lineSpacingMovesThePaper() {
        QFETCH(QByteArray, job);
        QFETCH(int, pitch);
        const QImage png = render(job);
        QList<int> tops; // first row of each band of rows with ink
        bool inBand = false;
        for (int y = 0; y < png.height(); ++y) {
            // A row is in a band when it has any ink. The top of a band is its first inked row
            // after a blank one.
            const bool ink = inkCount(png, QRect(0, y, png.width(), 1)) > 0;
            if (ink && !inBand)
                tops << y;
            inBand = ink;
        }
        // Exactly two bands must appear. A third would mean stray ink, and one would mean the
        // lines touched.
        QCOMPARE(tops.size(), 2);
        QCOMPARE(tops[1] - tops[0], pitch);
    }

    // Double size stretches the cell: the same letter takes twice the dots each way.
    void doubleSizeDoublesTheInk() {
        // A 2×2 "W" should hold about four times the ink. The bounds of 3× to 5× leave room for
        // smoothing at the edges.
        const QImage normal = render(Job().line("W").bytes);
        const QImage big = render(Job().gs('!', {0x11}).line("W").bytes);
        const int a = inkCount(normal, normal.rect()), b = inkCount(big, big.rect());
        QVERIFY2(b > 3 * a && b < 5 * a, qPrintable(QString("%1 vs %2").arg(a).arg(b)));
    }
};

// main creates and runs this test object, and the unique_ptr there deletes it.
QObject* makePicturesTest() {
    return new TestPictures;
}

#include "tst_pictures.moc"
