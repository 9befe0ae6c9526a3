/*
 * Shows a picture chosen by the current theme, scaled to a fixed logical width. Construction and
 * each theme change run refresh, which loads and scales the picture anew.
 */
#include "shared/widgets/logo.h"

#include "shared/widgets/widget_theme.h"

#include <QPixmap>

// The pictures live in the core library's resources, which a static link
// drops unless they are registered by hand.
static void registerLogoPictures()
{
    // The static local runs the registration once, however often a path is requested.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

Logo::Logo(int width, QWidget *parent)
    : QLabel(parent)
    , m_width(width)
{
    setAlignment(Qt::AlignCenter);
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

QString Logo::assetPath()
{
    registerLogoPictures();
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
    // Scales to device pixels for sharpness: width 120 at ratio 2 gives 240 pixels, still laid out
    // as 120.
    pm = pm.scaledToWidth(int(m_width * dpr), Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    setPixmap(pm);
    setFixedSize(m_width, int(pm.height() / dpr));
}
