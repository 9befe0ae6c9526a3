#include "shared/widgets/settled_layouts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

void settleLayoutsAbove(QWidget *widget)
{
    // From the bottom up: each level's layout, handled, asks the one above
    // (a widget without a layout of its own, a scroll area's viewport, passes
    // the request to its scroll area, which resizes what it scrolls).
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
        if (w->isWindow())
            break;
    }
}
