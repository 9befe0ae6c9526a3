#pragma once
// A screen of a part of the application that is not built yet: a title
// bar with the screen's name and a short note, in the current theme.
#include <QWidget>

class QLabel;

class PlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    // `titleKey` and `noteKey` are text keys; shown texts follow the language.
    PlaceholderScreen(const QString &titleKey, const QString &noteKey, QWidget *parent = nullptr);

protected:
    QLabel *titleLabel() const { return m_title; }

private:
    void retranslate();
    QString m_titleKey;
    QString m_noteKey;
    QLabel *m_title;
    QLabel *m_note;
};
