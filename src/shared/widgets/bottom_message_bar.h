#pragma once
// A short message in a bar across the bottom of the window, white text on the
// given colour, gone by itself after the duration (wall-clock milliseconds).
// Shown without waiting for it.
#include <QColor>
#include <QString>

class QWidget;

void showBottomMessageBar(QWidget *context, const QString &text, const QColor &background, int durationMs);
