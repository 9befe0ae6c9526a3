#include "shared/widgets/logo.h"

#include "shared/widgets/widget_theme.h"

#include <QPixmap>

Logo::Logo(int width, QWidget *parent) : QLabel(parent), m_width(width)
{
    setAlignment(Qt::AlignCenter);
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

QString Logo::assetPath()
{
    return WidgetTheme::current().dark ? QStringLiteral(":/assets/img/logoBlanco.png")
                                       : QStringLiteral(":/assets/img/logo.png");
}

void Logo::refresh()
{
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(assetPath());
    if (pm.isNull()) {
        clear();
        setFixedWidth(m_width);
        return;
    }
    pm = pm.scaledToWidth(int(m_width * dpr), Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    setPixmap(pm);
    setFixedSize(m_width, int(pm.height() / dpr));
}
