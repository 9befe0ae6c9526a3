#pragma once
// A content box: card colour, rounded corners, a soft shadow down and to the
// right. As wide as its place allows, up to the maximum width.
#include <QWidget>

class CustomContainer : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        int maxWidth = 800;
        int padding = 16; // inner spacing, all four sides
        int margin = 8; // outer margin, all four sides
    };

    explicit CustomContainer(QWidget *child, QWidget *parent = nullptr);
    CustomContainer(QWidget *child, const Options &options, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_child;
    Options m_options;
};
