#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace printer {

// A printed symbol: one bit per dot (QImage::Format_Mono, colour index 1 is ink), or the
// reason the printer would refuse to print it.
struct Symbol {
    QImage image;
    QString text;  // human-readable digits, as printed under or over a barcode
    QString error; // empty when `image` holds the symbol
};

// QR code with modules `moduleDots` square; `level` 0..3 is L, M, Q, H.
Symbol qrCode(const QByteArray& data, int moduleDots, int level);

// The bar code system `m` of GS k (0..6 and 65..73) with narrow bars `moduleDots` wide and
// `heightDots` tall.
Symbol barcode(int m, const QByteArray& data, int moduleDots, int heightDots);
QString barcodeName(int m); // empty for a system the printer does not have

// One bit per pixel, index 1 = ink, all blank.
QImage blankMono(int width, int height);

} // namespace printer
