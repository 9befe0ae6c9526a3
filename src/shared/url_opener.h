#pragma once
// Opens a web page in the external browser. Tests put their own opener in
// place so that no browser starts.
#include <QUrl>
#include <functional>

class UrlOpener
{
public:
    UrlOpener() = delete;

    // True when the page was handed to the browser; false when it could not
    // be opened (an opener that throws counts as false).
    static bool open(const QUrl &url);

    using Handler = std::function<bool(const QUrl &)>;
    // Replaces the opener; an empty handler restores the system's.
    static void setHandler(Handler handler);
};
