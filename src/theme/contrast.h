#pragma once
// Contrast between two colours as the accessibility guidelines measure it:
// from 1 (the same) to 21 (black on white). Text wants 4.5 at least.
#include <QColor>

double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
// Of `light` and `dark`, the one that reads better on `background`.
QColor readableOn(const QColor &background, const QColor &light = Qt::white,
                  const QColor &dark = QColor(0x1C, 0x1B, 0x1E));
