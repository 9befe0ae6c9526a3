#pragma once
// Contrast read off a picture of a widget, as a person would see it: the
// colour that covers most of the picture is the background, and the pixel
// that stands out most from it is the ink (the core of a letter or icon).
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>

class QLabel;
class QWidget;

double measuredContrast(const QImage &image, const QRect &area = {});
// Letters read in one part of their box: the colour that covers most of the
// part away from the letters is the background, the letter pixel that stands
// out most from it is the ink.
double measuredContrast(const QImage &image, const QRegion &part, const QRegion &letters);
// An outline read off a picture: across the middle part of each side of
// `frame` (where the line's middle runs, in the picture's pixels), the
// line's colour against the colour 3 pixels outside it. The middle of those
// readings counts, so a floating label's gap in the line does not decide.
double measuredOutlineContrast(const QImage &image, const QRectF &frame);
// The widget drawn as it shows now.
double measuredContrast(QWidget *widget);
// The built-in logo's bytes (dark ink drawn for white paper), the one the
// sign-in puts in place until the organisation uploads its own.
QByteArray builtInLogo();
// The logo a label shows (its picture centred in the label), measured where
// the built-in logo's name is drawn: the picture's right half. The bag beside
// the name carries a white bar that shows on any card.
double measuredLogoNameContrast(QLabel *image);
