#pragma once
// Contrast read off a picture of a widget, as a person would see it: the
// colour that covers most of the picture is the background, and the pixel
// that stands out most from it is the ink (the core of a letter or icon).
#include <QImage>
#include <QRect>

class QWidget;

double measuredContrast(const QImage &image, const QRect &area = {});
// The widget drawn as it shows now.
double measuredContrast(QWidget *widget);
