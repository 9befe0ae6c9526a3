#pragma once
// The few line icons the shell draws itself (no icon font is packaged).
#include <QColor>
#include <QIcon>
#include <QPixmap>

enum class ShellIcon { checkCircle, errorCircle, warningTriangle, infoCircle, close, sun, moon, systemUpdate, settings };

QPixmap shellPixmap(ShellIcon icon, const QColor &color, int size, qreal dpr = 1.0);
QIcon shellIcon(ShellIcon icon, const QColor &color, int size = 24);
