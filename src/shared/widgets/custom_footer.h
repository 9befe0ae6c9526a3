#pragma once
// The centred footer line: the build's footer text, a bullet and the
// application version loaded at sign-in ("1.2.0+5").
#include <QLabel>

// The footer text is chosen per build.
#ifndef QUENFOLD_FOOTER_TEXT
#define QUENFOLD_FOOTER_TEXT "quenfold"
#endif

class CustomFooter : public QLabel
{
    Q_OBJECT
public:
    explicit CustomFooter(const QString &appVersion, QWidget *parent = nullptr);
    static QString footerLine(const QString &appVersion);
};
