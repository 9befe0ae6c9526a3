#pragma once
// The line icons of the dashboard and cash-close screens, drawn as vectors.
#include <QColor>
#include <QIcon>

enum class DashIcon {
    List, Today, Refresh, Stats, AddCart, Warning, Terminal, Person, Calendar, Badge, Clock, Wallet,
    Printer, Receipt, Padlock, Flag, Pencil, CheckCircle, Circle, CrossCircle, Hourglass, ThumbUp, ThumbDown, Chevron,
};

QIcon dashIcon(DashIcon icon, const QColor &color, int size = 24);
