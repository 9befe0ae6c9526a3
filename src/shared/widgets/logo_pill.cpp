/*
 * Keeps itself at the size its layout asks for, a rim of margins round the logo, and picks the
 * backing from the current theme at each paint.
 */
#include "shared/widgets/logo_pill.h"

#include "shared/widgets/logo.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QPainter>

LogoPill::LogoPill(QWidget *parent)
    : QWidget(parent)
    , m_logo(new Logo(60, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->addWidget(m_logo);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
}

void LogoPill::paintEvent(QPaintEvent *)
{
    if (WidgetTheme::current().dark)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would outline the box.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
