#pragma once
// A small pill naming a document type, tinted by its kind; returns are red
// with an undo arrow.
#include <QWidget>
#include <optional>

class QPainter;

class DocTypeChip : public QWidget
{
    Q_OBJECT
public:
    DocTypeChip(std::optional<QString> name, bool isReturn, QWidget *parent = nullptr);

    QString shownName() const;
    QColor chipColor() const;
    bool isReturn() const { return m_isReturn; }
    // A chip on a card that is white in both themes takes the light look.
    void setOnWhiteCard(bool onWhite);
    QSize sizeHint() const override;
    // The chip drawn into `box` by a view that paints its own cards, dark or light.
    static void paintChip(QPainter &painter, const QRectF &box, const QString &shownName, bool isReturn,
                          bool onDarkSurface);
    static int widthFor(const QString &shownName);
    static QString shownNameOf(const std::optional<QString> &name);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static QFont chipFont();
    bool onDarkSurface() const;
    std::optional<QString> m_name;
    bool m_isReturn;
    bool m_onWhiteCard = false;
};
