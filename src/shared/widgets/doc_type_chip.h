#pragma once
// A small pill naming a document type, tinted by its kind; returns are red
// with an undo arrow.
#include <QWidget>
#include <optional>

class DocTypeChip : public QWidget
{
    Q_OBJECT
public:
    DocTypeChip(std::optional<QString> name, bool isReturn, QWidget *parent = nullptr);

    QString shownName() const;
    QColor chipColor() const;
    bool isReturn() const { return m_isReturn; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont chipFont() const;
    std::optional<QString> m_name;
    bool m_isReturn;
};
