#pragma once
// The application logo at a given width: the white picture in the dark theme,
// the coloured one in the light theme; it swaps when the theme changes.
#include <QLabel>

class Logo : public QLabel
{
    Q_OBJECT
public:
    explicit Logo(int width, QWidget *parent = nullptr);
    // The resource path shown in the current theme.
    static QString assetPath();

private:
    void refresh();
    int m_width;
};
