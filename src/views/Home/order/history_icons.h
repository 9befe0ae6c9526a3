#pragma once
// Line icons of the history screens that the shared sets lack.
#include <QColor>
#include <QIcon>

enum class HistoryIcon { Gift, Copy, Transform, Pin, PinOutline, Restart, Info, More, Share, ArrowDown, Filter, Error,
                         Close, Payments, Undo, Check };

QIcon historyIcon(HistoryIcon icon, const QColor &color, int size = 24);
