#pragma once

#include "receipt_decoder.h"

#include <QImage>

namespace printer {

// Draws the receipt as a thermal printer prints it: one pixel per dot, with a margin of
// blank paper around the printable width.
QImage renderPng(const Receipt& r);

constexpr int kPaperMargin = 16;
constexpr QRgb kInk = 0xFF151515;
constexpr QRgb kPaper = 0xFFFAFAF7;
// Longer receipts are cut off in the picture; no till prints one.
constexpr int kMaxPictureHeight = 30000;

} // namespace printer
