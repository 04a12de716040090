#pragma once

#include "receipt_decoder.h"

#include <QImage>

namespace printer {

// Draws the receipt as a thermal printer would print it on paper `paperMm` wide (80 or 58).
QImage renderPng(const Receipt& r, int paperMm);
int columnsFor(int paperMm);

} // namespace printer
