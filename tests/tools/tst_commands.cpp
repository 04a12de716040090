// Each command on its own, in a small job, against the text rendering it must give.

#include "job_builder.h"

#include "escpos_framing.h"
#include "receipt_decoder.h"

#include <QtTest>

using printer::test::Job;

namespace {
// The rendering with the padding at the ends of lines taken off.
QString rendered(const QByteArray& job, int paperMm = 80) {
    // Decodes at the given paper width and renders to text. The trailing spaces are stripped so
    // that the expected rows need not spell out the padding the renderer adds before its marks.
    QStringList lines = printer::renderText(printer::decode(job, paperMm)).split('\n');
    for (QString& l : lines)
        while (l.endsWith(' '))
            l.chop(1);
    return lines.join('\n');
}

// A line as the rendering shows it: text padded to the marks' column, then the marks.
QString row(const QString& text, const QString& marks = {}, int columns = 42) {
    // A row with marks is padded to columns + 2 characters before the bracket. For font A at 80 mm
    // that is 42 + 2 = 44, so "Bold" gets 40 spaces and then "[bold]". A row without marks is the
    // bare text, which matches rendered() after the trailing spaces are stripped.
    return marks.isEmpty() ? text + '\n' : text.leftJustified(columns + 2) + '[' + marks + "]\n";
}
// Font B rows are padded to 56 + 2 = 58 characters, because font B fits 56 columns on 80 mm paper
// (see fontBHasMoreColumns).
QString rowB(const QString& text, const QString& marks) {
    return row(text, marks, 56);
}
QString spaces(int n) {
    return QString(n, ' ');
}
// A cut shows as a full 42-column dashed line followed by the cut kind in brackets, for example
// "[partial cut]".
QString cutLine(const char* kind = "cut") {
    return QString(42, '-') + "  [" + kind + "]\n";
}

// A 16×8 picture with one black dot per row on a diagonal, so that each row's bits differ. Its
// expected mark is "image 16x8".
QImage smallPicture() {
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int i = 0; i < 8; ++i)
        img.setPixel(i * 2, i, qRgb(0, 0, 0));
    return img;
}
} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is a small job built with Job and the exact text it must render to. The add lambda
    // takes only the bytes of the job.
    void rendersEachCommand_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<QString>("expected");
        const auto add = [](const char* name, const Job& j, const QString& text) {
            QTest::newRow(name) << j.bytes << text;
        };
        // 0x08 turns on bold and 0 turns it off again, so only the first line carries the mark.
        add("ESC ! emphasized", Job().esc('!', {0x08}).line("Bold").esc('!', {0}).line("x"),
            row("Bold", "bold") + row("x"));
        // Double size makes each letter take two columns. The trailing blank after the last letter
        // is stripped by rendered(), which leaves "B i g".
        add("ESC ! double size", Job().esc('!', {0x30}).line("Big"), row("B i g", "2x2"));
        add("ESC ! underline", Job().esc('!', {0x80}).line("U"), row("U", "underline"));
        add("ESC ! font B", Job().esc('!', {0x01}).line("b"), rowB("b", "fontB"));
        // Underline values 1 and 49 give the one-dot style and 2 and 50 the two-dot style, as the
        // marks show. Values 0 and 48 turn underline off. When only part of a line is marked, the
        // mark quotes that part.
        add("ESC - one and two dots",
            Job()
                .text("Pay ")
                .esc('-', {1})
                .text("now")
                .esc('-', {0})
                .text(" or ")
                .esc('-', {50})
                .text("later")
                .esc('-', {48})
                .line(""),
            row("Pay now or later", "underline=\"now\" underline2=\"later\""));
        add("ESC E", Job().text("A").esc('E', {1}).text("B").esc('E', {0}).line("C"),
            row("ABC", "bold=\"B\""));
        add("ESC G", Job().esc('G', {1}).line("Strike"), row("Strike", "bold"));
        add("ESC M", Job().esc('M', {1}).line("font b").esc('M', {48}).line("font a"),
            rowB("font b", "fontB") + row("font a"));
        // Both the numeric and the ASCII parameter forms select alignment. Centring "Mid" in 42
        // columns gives (42 − 3) / 2 = 19 leading spaces, and right alignment gives 42 − 3 = 39.
        add("ESC a", Job().esc('a', {1}).line("Mid").esc('a', {'2'}).line("End"),
            row(spaces(19) + "Mid", "centre") + row(spaces(39) + "End", "right"));
        // ESC d 3 feeds three lines. The first feed ends the "A" line and the other two leave two
        // blank lines before "B".
        add("ESC d", Job().text("A").esc('d', {3}).line("B"), row("A") + "\n\n" + row("B"));
        // The dot feed shows as a mark on the line it ends. A feed after the last line gets an
        // empty row of its own.
        add("ESC J", Job().text("A").esc('J', {60}).line("B").esc('J', {100}),
            row("A", "feed 60") + row("B") + row("", "feed 100"));
        // ESC 3 sets the spacing to 60, which appears on the "A" line. ESC 2 restores the default,
        // so the "B" line carries no feed mark.
        add("ESC 3 and ESC 2", Job().esc('3', {60}).line("A").esc('2').line("B"),
            row("A", "feed 60") + row("B"));
        // The same kind of byte is read through two different tables in one line. The table switch
        // applies to the bytes that follow it.
        add("ESC t", Job().esc('t', {2}).raw({0x9B}).esc('t', {19}).raw({0xD5}).line(""),
            row(QString::fromUtf8("ø€")));
        // ESC R swaps the character printed for a few ASCII codes, so '[' and '#' come out as
        // letters of the chosen country set.
        add("ESC R", Job().esc('R', {2}).text("[").esc('R', {3}).line("#"),
            row(QString::fromUtf8("Ä£")));
        // The drawer kick prints as a row of its own before the text.
        add("ESC p", Job().esc('p', {0, 25, 250}).line("A"), row("[drawer]") + row("A"));
        add("ESC V", Job().esc('V', {1}).line("R").esc('V', {0}), row("R", "rotated"));
        add("ESC {", Job().esc('{', {1}).line("Up").esc('{', {0}).line("Down"),
            row("Up", "upside-down") + row("Down"));
        // An absolute position of 300 dots, split into low and high bytes, puts "9.99" at column
        // 25. That gives 300 / 25 = 12 dots per column in font A.
        add("ESC $", Job().text("Item").esc('$', {300 % 256, 300 / 256}).line("9.99"),
            row("Item" + spaces(21) + "9.99"));
        // The relative move is a signed 16-bit count of dots. 24 moves two columns forward, giving
        // "A  B". 0xFFE8 is −24, so it moves back two columns from after "ABC", and "X" overwrites
        // "B".
        add("ESC \\ forward and back",
            Job()
                .text("A")
                .esc('\\', {24, 0})
                .line("B")
                .text("ABC")
                .esc('\\', {0xE8, 0xFF})
                .line("X"),
            row("A  B") + row("AXC"));
        // Mode 33 takes three bytes per column, so two columns use six data bytes and draw a 2×24
        // image.
        add("ESC *", Job().esc('*', {33, 2, 0}).raw({0xFF, 0, 0xFF, 0, 0xFF, 0}).line(""),
            row("", "image 2x24"));
        // In the 8-dot single-density mode each data byte is one column. Its three columns are
        // expected to render as a 6×24 image.
        add("ESC * single density 8-dot", Job().esc('*', {0, 3, 0}).raw({1, 2, 3}).line("A"),
            row("A", "image 6x24"));
        // The high nibble sets the width factor and the low nibble the height factor. 0x11 is 2×2,
        // and 0x21 makes each letter three columns wide.
        add("GS ! double", Job().gs('!', {0x11}).line("AB"), row("A B", "2x2"));
        add("GS ! three wide", Job().gs('!', {0x21}).line("AB"), row("A  B", "3x2"));
        add("GS B", Job().gs('B', {1}).text("Rev").gs('B', {0}).line(""), row("Rev", "reverse"));
        // The values 0 and 48 both cut in full, and 1 and 49 both cut partially. The forms 65 and
        // 66 carry a feed byte and cut in full and partially respectively.
        add("GS V full", Job().line("A").gs('V', {0}).gs('V', {48}),
            row("A") + cutLine() + cutLine());
        add("GS V partial", Job().gs('V', {1}).gs('V', {49}),
            cutLine("partial cut") + cutLine("partial cut"));
        add("GS V with feed", Job().gs('V', {65, 0}).gs('V', {66, 3}),
            cutLine() + cutLine("partial cut"));
        // Height 50 and module width 2 show up in the mark as 190×50. HRI position 2 prints the
        // human-readable digits below the bars, with the check digit added to the twelve digits
        // sent.
        add("GS h GS w GS H below",
            Job().gs('h', {50}).gs('w', {2}).gs('H', {2}).barcode(67, "400638133393"),
            row("", "barcode EAN13 \"400638133393\" 190x50") + row(" 4006381333931"));
        // With the human-readable text above the bars and in font B, that row comes first and
        // carries the font B mark.
        add("GS H above, GS f font B",
            Job().gs('h', {50}).gs('w', {2}).gs('H', {1}).gs('f', {1}).barcode(67, "400638133393"),
            rowB("    4006381333931", "fontB") + row("", "barcode EAN13 \"400638133393\" 190x50"));
        // This is the NUL-terminated form with no GS h or GS w before it. The size in the mark
        // comes from the decoder's starting values.
        add("GS k NUL-terminated", Job().gs('k', {2}).text("400638133393").raw({0}),
            row("", "barcode EAN13 \"400638133393\" 285x162"));
        add("GS ( k", Job().qr("https://kivora.example/r/1"),
            row("", "qr \"https://kivora.example/r/1\" 100x100"));
        add("GS ( L", Job().graphics(smallPicture()), row("", "image 16x8"));
        // The header after the four length bytes is ten bytes long. The 16×8 picture adds 2 bytes
        // per row × 8 rows = 16 bytes, and 10 + 16 = 26 matches the first length byte. The second
        // command prints the stored graphics.
        add("GS 8 L",
            Job()
                .gs('8', {'L', 26, 0, 0, 0, 48, 112, 48, 1, 1, 49, 16, 0, 8, 0})
                .raw(printer::test::rowBits(smallPicture()))
                .gs('8', {'L', 2, 0, 0, 0, 48, 50}),
            row("", "image 16x8"));
        add("GS v 0", Job().raster(smallPicture()), row("", "image 16x8"));
        // Mode 1 doubles the width. A row of 2 bytes, or 16 dots, over 8 rows therefore draws a
        // 32×8 image.
        add("GS v 0 double width",
            Job().gs('v', {'0', 1, 2, 0, 8, 0}).raw(printer::test::rowBits(smallPicture())),
            row("", "image 32x8"));
        // A 24-dot left margin is two 12-dot columns.
        add("GS L", Job().gs('L', {24, 0}).line("A"), row("  A"));
        // The margin is set in the middle of a line. "AB" stays at the left edge, and only the
        // next line starts two columns in.
        add("GS L counts from the next line", Job().text("A").gs('L', {24, 0}).line("B").line("C"),
            row("AB") + row("  C"));
        // A print area of 120 dots holds 10 columns, so the twelve letters wrap after "J".
        add("GS W wraps", Job().gs('W', {120, 0}).line("ABCDEFGHIJKL"),
            row("ABCDEFGHIJ") + row("KL"));
        // FS . leaves double-byte mode, so 0x9C is read through the single-byte table and prints
        // as "£", as it does in PC437.
        add("FS C and FS .", Job().fs('C', {1}).fs('.').raw({0x9C}).line(""),
            row(QString::fromUtf8("£")));
        // The real-time status query prints as a "[status]" row and does not end or join the text
        // line.
        add("DLE EOT", Job().raw({0x10, 0x04, 1}).line("A"), row("[status]") + row("A"));
        // The default tab stops fall every eight columns, which puts "B" at column 8.
        add("HT default stops", Job().line("A\tB"), row("A       B"));
        // The stop list ends at its 0 byte. The stops are columns 4 and 10, so "X" lands at 4 and
        // "Y" at 10.
        add("ESC D stops", Job().esc('D', {4, 10, 0}).line("\tX\tY"), row("    X     Y"));
        // ESC @ resets the printer, so the bold set just before it does not reach "plain".
        add("ESC @", Job().esc('E', {1}).esc('@').line("plain"), row("plain"));
    }
    void rendersEachCommand() {
        QFETCH(QByteArray, job);
        QFETCH(QString, expected);
        QCOMPARE(rendered(job), expected);
    }

    // What the printer tells about a job it could not print as sent.
    void reportsProblems_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<QString>("expected");
        // Each problem row gives the byte offset at which the offending command starts, after the
        // rendered text.
        QTest::newRow("unknown command") << Job().esc(0x01).line("A").bytes
                                         << row("A") + "! offset 0: unknown command ESC 0x01\n";
        // A command that is skipped more than once is reported once, at its first offset, with a
        // count of its occurrences.
        QTest::newRow("skipped once")
            << Job().esc('e', {1}).line("A").esc('e', {2}).bytes
            << row("A") + "! offset 0: ESC e skipped (not drawn, 2 times)\n";
        // The length bytes 0xFF and 0 ask for 255 bytes plus the 5-byte header, 260 in all. From
        // offset 2 the job holds only the 6 bytes of the command.
        QTest::newRow("length beyond the job")
            << Job().line("A").gs('(', {'k', 0xFF, 0, 49}).bytes
            << row("A") + "! offset 2: GS ( k needs 260 bytes, the job ends after 6\n";
        QTest::newRow("cut short before its end")
            << Job().line("A").gs('k', {2}).text("123").bytes
            << row("A") + "! offset 2: GS k is cut short: the job ends inside it\n";
        QTest::newRow("cut short after the prefix")
            << Job().line("A").raw({0x1B}).bytes
            << row("A") + "! offset 2: ESC needs 2 bytes, the job ends after 1\n";
        // The bell byte is dropped and reported, so "A" and "B" join on one line.
        QTest::newRow("stray control byte") << Job().text("A").raw({0x07}).line("B").bytes
                                            << row("AB") + "! offset 1: control byte 0x07\n";
        QTest::newRow("unknown character table")
            << Job().esc('t', {99}).raw({0x9C}).line("").bytes
            << row(QString::fromUtf8("£")) +
                   "! offset 0: character table 99 is not known: PC437 is used\n";
        // A PDF417 request is recognised and skipped with a report instead of being drawn.
        QTest::newRow("2D code not drawn")
            << Job().gs('(', {'k', 3, 0, 48, 65, 0}).line("A").bytes
            << row("A") + "! offset 0: GS ( k PDF417 skipped (not drawn)\n";
        // In double-byte mode each pair prints as one "?". After FS . the next byte goes back to
        // the single-byte table.
        QTest::newRow("double-byte characters")
            << Job().fs('&').raw({0xB0, 0xA1}).fs('.').raw({0x9C}).line("").bytes
            << row(QString::fromUtf8("?£")) +
                   "! offset 2: double-byte characters are printed as \"?\"\n";
        // No second byte is below 0x40: the status query after a lone first byte is a command,
        // as the connection answered it.
        QTest::newRow("double-byte first byte before a command")
            << Job().fs('&').raw({0xB0, 0x10, 0x04, 0x01}).line("A").bytes
            << row("[status]") + row("?A") +
                   "! offset 2: double-byte characters are printed as \"?\"\n";
        // The print function of GS ( L with nothing stored draws nothing, so the output is only
        // the report.
        QTest::newRow("graphics print with none stored")
            << Job().gs('(', {'L', 2, 0, 48, 50}).bytes
            << QString("! offset 0: no graphics stored to print\n");
    }
    void reportsProblems() {
        QFETCH(QByteArray, job);
        QFETCH(QString, expected);
        QCOMPARE(rendered(job), expected);
    }

    // Commands with nothing to draw are stepped over by the length the command reference
    // gives them: parameters made of letters would show up as text if a length were wrong.
    void skipsOtherCommandsWhole_data() {
        // Every job here is followed by "X\n". Parameters made of letters are used so that a wrong
        // skip length would print stray letters before "X".
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("reported"); // empty: taken silently
        const auto add = [](const char* name, const Job& j) {
            QTest::newRow(name) << j.bytes << QString::fromLatin1(name);
        };
        const auto silent = [](const char* name, const Job& j) {
            QTest::newRow(name) << j.bytes << QString();
        };
        // This run of letters provides the variable-length data blocks that some commands declare.
        // A wrong length would leave some of these letters behind as text.
        const QByteArray letters(72, 'Z');
        // These commands change only state the rendering does not show, so they must pass without
        // a report.
        silent("ESC =", Job().esc('=', {'A'}));
        silent("ESC c 5", Job().esc('c', {'5', 'A'}));
        silent("ESC SP", Job().esc(' ', {0}));
        silent("GS P", Job().gs('P', {'A', 'A'}));
        silent("GS a", Job().gs('a', {'A'}));
        add("ESC ( A", Job().esc('(', {'A', 4, 0, 48, 'A', 'A', 'A'}));
        // Three dots high, characters 'A' to 'B'. Each character has a width byte of 2 followed by
        // 2 × 3 = 6 data bytes.
        add("ESC &",
            Job().esc('&', {3, 'A', 'B', 2}).raw(letters.left(6)).raw({2}).raw(letters.left(6)));
        add("ESC %", Job().esc('%', {'A'}));
        add("ESC ?", Job().esc('?', {'A'}));
        add("ESC W", Job().esc('W', {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'}));
        add("ESC T", Job().esc('T', {'A'}));
        add("ESC L", Job().esc('L'));
        add("ESC u", Job().esc('u', {'A'}));
        add("GS ( A", Job().gs('(', {'A', 2, 0, 'A', 'A'}));
        add("GS ( E", Job().gs('(', {'E', 3, 0, 'A', 'A', 'A'}));
        // One by one for the size gives 1 × 1 × 8 = 8 data bytes.
        add("GS *", Job().gs('*', {1, 1}).raw(letters.left(8)));
        add("GS /", Job().gs('/', {'A'}));
        add("GS C", Job().gs('C', {'1', 'A', 'A', 'A', 'A', 'A', 'A'}));
        add("GS g", Job().gs('g', {'0', 'A', 'A', 'A'}));
        add("GS z", Job().gs('z', {'0', 'A', 'A'}));
        add("GS ^", Job().gs('^', {'A', 'A', 'A'}));
        add("GS \\", Job().gs('\\', {'A', 'A'}));
        add("GS I", Job().gs('I', {'A'}));
        add("GS r", Job().gs('r', {'A'}));
        // A length of 6 covers the two function bytes and the four letters.
        add("GS 8 L", Job().gs('8', {'L', 6, 0, 0, 0, 48, 67, 'A', 'A', 'A', 'A'}));
        add("FS !", Job().fs('!', {'A'}));
        add("FS S", Job().fs('S', {'A', 'A'}));
        add("FS 2", Job().fs('2', {'A', 'A'}).raw(letters));
        add("FS p", Job().fs('p', {1, 'A'}));
        // One image that is 1 wide and 1 high in the size bytes is followed by 8 data bytes.
        add("FS q", Job().fs('q', {1, 1, 0, 1, 0}).raw(letters.left(8)));
        add("FS ( A", Job().fs('(', {'A', 2, 0, 'A', 'A'}));
        add("DLE ENQ", Job().raw({0x10, 0x05, 'A'}));
        // The count byte 8 covers the seven letters that follow it together with the command's own
        // byte count.
        add("DLE DC4", Job().raw({0x10, 0x14, 8, 'A', 'A', 'A', 'A', 'A', 'A', 'A'}));
    }
    // With a correct length only "X" renders. A reported command adds exactly one "skipped (not
    // drawn)" row at offset 0.
    void skipsOtherCommandsWhole() {
        QFETCH(QByteArray, command);
        QFETCH(QString, reported);
        const QString text = rendered(command + "X\n");
        QCOMPARE(text, row("X") + (reported.isEmpty()
                                       ? QString()
                                       : "! offset 0: " + reported + " skipped (not drawn)\n"));
    }

    // The digits cannot form an EAN-13, so nothing is drawn and a single problem names the code
    // and its data. The reason after the colon is left unchecked.
    void barcodeWithBadDigitsIsReportedNotPrinted() {
        const printer::Receipt r = printer::decode(Job().barcode(67, "12ab").bytes);
        QVERIFY(r.lines.isEmpty());
        QCOMPARE(r.problems.size(), 1);
        QVERIFY2(r.problems[0].startsWith("offset 0: bar code EAN13 \"12ab\" not printed: "),
                 qPrintable(r.problems[0]));
    }

    // The table number is the ESC t parameter. Each row checks a few bytes above 0x7F against the
    // characters they must become.
    void decodesCharacterTables_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PC437") << 0 << QByteArray("\x9C\x81\xE1\xB0") << QString::fromUtf8("£üß░");
        QTest::newRow("PC850") << 2 << QByteArray("\x9B\x9D\xD5") << QString::fromUtf8("øØı");
        QTest::newRow("PC858") << 19 << QByteArray("\x9B\xD5") << QString::fromUtf8("ø€");
        QTest::newRow("WPC1252") << 16 << QByteArray("\x80\xE9\xDF") << QString::fromUtf8("€éß");
        // Under WPC1258, 0xF2 and 0xEC are combining tone marks. They join the letter before them,
        // turning "ê" + mark into "ệ" and "a" + mark into "á".
        QTest::newRow("WPC1258 tone marks")
            << 52 << QByteArray("Vi\xEA\xF2t, a\xEC") << QString::fromUtf8("Việt, á");
        QTest::newRow("WPC1258 precomposed")
            << 52 << QByteArray("\xE2\xE3\xF5\xFD") << QString::fromUtf8("âăơư");
    }
    // Each case selects the table with ESC t and then prints the bytes as one line.
    void decodesCharacterTables() {
        QFETCH(int, table);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(rendered(Job().esc('t', {table}).line(bytes).bytes), row(expected));
    }

    // Tone marks print over their letter: the line keeps one cell per letter.
    void combiningMarksShareTheLettersCell() {
        // Five bytes, including one combining mark, give four cells. The letter "t" therefore sits
        // in cell 3 at three font A widths.
        const printer::Receipt r = printer::decode(Job().esc('t', {52}).line("Vi\xEA\xF2t").bytes);
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines[0].cells.size(), 4);
        QCOMPARE(r.lines[0].cells[3].x, 3 * printer::kFontAWidth);
    }

    // The columns per line depend on both paper width and font. Font B fits more columns than font
    // A on the same paper.
    void fontBHasMoreColumns_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("fontB");
        QTest::addColumn<int>("columns");
        QTest::newRow("80 mm font A") << 80 << false << 42;
        QTest::newRow("80 mm font B") << 80 << true << 56;
        QTest::newRow("58 mm font A") << 58 << false << 32;
        QTest::newRow("58 mm font B") << 58 << true << 42;
    }
    void fontBHasMoreColumns() {
        QFETCH(int, paper);
        QFETCH(bool, fontB);
        QFETCH(int, columns);
        // A line of exactly the column count fits. The extra "y" must move to a second line, which
        // shows that no column more and no column less fits.
        const QByteArray full(columns, 'x');
        const printer::Receipt r =
            printer::decode(Job().esc('M', {fontB ? 1 : 0}).line(full + "y").bytes, paper);
        QCOMPARE(r.lines.size(), 2); // the character after a full line wraps
        QCOMPARE(r.lines[0].text(), QString(full));
        QCOMPARE(r.lines[1].text(), QString("y"));
    }
};

// main creates and runs this test object, and the unique_ptr there deletes it.
QObject* makeCommandsTest() {
    return new TestCommands;
}

#include "tst_commands.moc"
