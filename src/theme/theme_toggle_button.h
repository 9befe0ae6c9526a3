#pragma once
// The theme switch button: a sun while the theme is dark, a moon while light.
// A press saves "isDarkMode", switches the theme and plays the reveal.
#include <QToolButton>
#include <QCoro/QCoroTask>

class ThemeToggleIconButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ThemeToggleIconButton(QWidget *parent = nullptr);
    // The work of one press; a failure to save ends it before the theme
    // changes.
    QCoro::Task<> toggle();

private:
    void refresh();
};
