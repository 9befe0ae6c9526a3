#include "shared/url_opener.h"

#include <QDesktopServices>

namespace {
UrlOpener::Handler &handler()
{
    static UrlOpener::Handler h;
    return h;
}
} // namespace

bool UrlOpener::open(const QUrl &url)
{
    if (!url.isValid())
        return false;
    try {
        if (handler())
            return handler()(url);
        return QDesktopServices::openUrl(url);
    } catch (...) {
        return false;
    }
}

void UrlOpener::setHandler(Handler handler_) { handler() = std::move(handler_); }
