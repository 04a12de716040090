// The virtual printer's reading of a job: any bytes, on either paper width. Decoding ends (no
// crash, no endless loop), the text rendering and the picture are drawn, and the status queries
// the connection answers while the job arrives in pieces are the ones the whole job holds,
// which are the ones the decoder sees.
#include "escpos_framing.h"
#include "receipt_decoder.h"
#include "receipt_render.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace {

constexpr int kLongestBillDots = 3000; // 37 cm of paper

uint32_t fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

void startOnce() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // the picture draws text: fonts need the GUI application
    // The first picture loads the fonts, which takes longer than any input: done before the
    // first input, so that its time limit measures the decoder and not the font cache.
    printer::renderPng(printer::decode(QByteArrayLiteral("A\n")));
}

// The queries found by a connection that gets the job `piece` bytes at a time.
QList<int> queriesInPieces(const QByteArray& job, qsizetype piece) {
    QList<int> found;
    qsizetype scanned = 0;
    for (qsizetype end = 0; end < job.size();) {
        end = std::min(job.size(), end + piece);
        const qsizetype before = scanned;
        found += printer::statusQueries(QByteArrayView(job).first(end), scanned);
        FUZZ_CHECK(scanned >= before && scanned <= std::max(end, before));
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    startOnce();
    const uint8_t flags = data[0];
    const qsizetype piece = 1 + data[1] % 64;
    const QByteArray job(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const printer::Receipt r = printer::decode(job, (flags & 1) ? 58 : 80);
    FUZZ_CHECK(r.printableWidth == printer::printableDots(r.paperMm));
    FUZZ_CHECK(r.cuts >= 0 && r.cuts <= r.lines.size());
    printer::renderText(r);
    // The picture costs a hundred times the rest: one input in 32 draws it, when its paper is
    // no longer than a long bill, and one in 1024 whatever its length (a taller one is a blank
    // sheet of up to 70 MB, cut off at the tallest picture). Which ones is decided by a hash of
    // the whole input, not by a byte of it: the inputs that draw reach more code, so the fuzzer
    // keeps them and would soon pick such a byte in nearly every input it makes.
    int paper = 0, y = 0;
    for (const printer::PrintedLine& l : r.lines) {
        for (const printer::Picture& p : l.pictures)
            paper = std::max(paper, y + int(p.image.height()));
        y += l.advance;
    }
    paper = std::max(paper, y);
    const uint32_t pick = fnv1a(data, size);
    if (pick % 32 == 0 && (paper <= kLongestBillDots || pick % 1024 == 0)) {
        const QImage picture = printer::renderPng(r);
        FUZZ_CHECK(!picture.isNull() && picture.height() <= printer::kMaxPictureHeight);
    }

    qsizetype scanned = 0;
    const QList<int> whole = printer::statusQueries(job, scanned);
    FUZZ_CHECK(queriesInPieces(job, piece) == whole);
    const bool cutShort = std::any_of(r.problems.cbegin(), r.problems.cend(), [](const QString& p) {
        return p.startsWith(QLatin1String("more than"));
    });
    if (!cutShort) {
        const auto statuses = std::count_if(r.lines.cbegin(), r.lines.cend(), [](const auto& l) {
            return l.kind == printer::PrintedLine::Status;
        });
        FUZZ_CHECK(statuses == whole.size());
    }
    return 0;
}
