#pragma once
// Stands in for the login screen until it is built: the application's name,
// the language and theme switches, in the current theme.
#include <QWidget>

class PlaceholderLoginPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderLoginPage(QWidget *parent = nullptr);

private:
    void retranslate();
    class QLabel *m_hint;
    class QComboBox *m_language;
};
