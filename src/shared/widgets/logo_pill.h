#pragma once
// The small logo at the end of a title bar: in a white rounded box in the
// light theme, bare in the dark theme.
#include <QWidget>

class Logo;

class LogoPill : public QWidget
{
    Q_OBJECT
public:
    explicit LogoPill(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Logo *m_logo;
};
