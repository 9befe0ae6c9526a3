#pragma once
// A centred paging row: previous button, "Page n of m", next button. A
// button without an action is disabled; the caller decides which to give.
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

class CustomPagination : public QWidget
{
    Q_OBJECT
public:
    CustomPagination(int page, int pageCount, std::function<void()> onPrevious, std::function<void()> onNext,
                     QWidget *parent = nullptr);

    // Rebuilds the row from new values (pages counted from 0).
    void setState(int page, int pageCount, std::function<void()> onPrevious, std::function<void()> onNext);

    QString pageText() const;
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }

private:
    void refresh();

    int m_page;
    int m_pageCount;
    std::function<void()> m_onPrevious;
    std::function<void()> m_onNext;
    QToolButton *m_previous;
    QLabel *m_label;
    QToolButton *m_next;
};
