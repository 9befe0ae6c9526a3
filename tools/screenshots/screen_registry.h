#pragma once
// The screens the screenshot tool renders and the tests' contrast sweep
// reads. A screen area registers its screens with one line each, in
// tools/screenshots/screens_<area>.cpp:
//
//   static RegisterScreen order_new("order_new", [] { return new OrderNewPage(false); });
//
// The factory runs after the theme and the language of the shot are set;
// the widget is shown at `size`, given `settleMs` of event processing (and,
// for a screen that reads a server, the time until `ready` says its answer
// is drawn), then grabbed and deleted.
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

struct ScreenEntry
{
    QString name;
    std::function<QWidget *()> make;
    QSize size{1280, 800};
    int settleMs = 150;
    // Whether the shown screen (its window) is drawn as registered; none: at once.
    std::function<bool(QWidget *)> ready;
};

std::vector<ScreenEntry> &screenRegistry();

struct RegisterScreen
{
    RegisterScreen(const QString &name, std::function<QWidget *()> make, QSize size = {1280, 800}, int settleMs = 150,
                   std::function<bool(QWidget *)> ready = {})
    {
        screenRegistry().push_back({name, std::move(make), size, settleMs, std::move(ready)});
    }
};
