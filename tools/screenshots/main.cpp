#include "screen_registry.h"

#include "shared/app/app_wiring.h"
#include "shared/app/main_app.h"
#include "shared/localization/localization.h"
#include "theme/app_themes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}
} // namespace

int main(int argc, char *argv[])
{
    // Private folders: the tool never touches the user's preferences or log.
    QTemporaryDir scratch;
    qputenv("TMPDIR", scratch.path().toLocal8Bit());
    qputenv("QUENFOLD_PREFERENCES_FILE", (scratch.path() + "/preferences.json").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    // Only the screens whose name starts so, to compare one screen before and after a change.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    // Screens by name and the drawer's held tickets, as the program has them.
    registerApplicationRoutes();
    wireMenuDrawer();

    int written = 0;
    for (const char *theme : {"light", "dark"}) {
        for (const char *language : {"es", "en"}) {
            appThemeNotifier().setValue(QLatin1String(theme) == QLatin1String("dark") ? AppThemes::darkTheme()
                                                                                      : AppThemes::lightTheme());
            MainApp::applyTheme();
            Localization::instance().setLanguage(QString::fromLatin1(language));
            for (const ScreenEntry &entry : screenRegistry()) {
                if (!entry.name.startsWith(only))
                    continue;
                QWidget *w = entry.make();
                w->resize(entry.size);
                w->show();
                settle(entry.settleMs);
                // A server's answer takes what it takes; ten seconds at most.
                for (int waited = 0; entry.ready && !entry.ready(w->window()) && waited < 10000; waited += 20)
                    settle(20);
                const QString file = QStringLiteral("%1/%2_%3_%4.png").arg(out, entry.name, theme, language);
                if (w->window()->grab().save(file)) {
                    ++written;
                    std::printf("%s\n", qPrintable(file));
                } else {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                }
                w->window()->close();
                delete w->window();
                settle(10);
            }
        }
    }
    std::printf("%d screenshots\n", written);
    return written > 0 ? 0 : 1;
}
