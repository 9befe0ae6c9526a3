#pragma once
// The sale's cart lines, painted one under the other: the name, the
// description when there is one, the amount line and the delete button; over
// a line whose price moved on the server, the bar that says so with its
// update button. A long sale costs what its visible lines cost, and adding a
// line lays out and draws only that line.
#include "shared/widgets/painted_card_view.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <memory>

class SaleLineList : public PaintedCardView
{
    Q_OBJECT
public:
    // The parts of a line, by id.
    enum PartId { PriceChangedPart = 1, UpdatePricePart, DeletePart };

    // What one line shows; `revision` moves whenever the line changes.
    struct Line
    {
        quint64 revision = 0;
        QString name;
        QString description;
        // The amount and, after its last " + ", the tax: on one row where
        // they fit, else the tax on a second, neither cut.
        QString amount;
        // The bar's text, empty while the price holds.
        QString priceChanged;
    };

    explicit SaleLineList(QWidget *parent = nullptr);
    ~SaleLineList() override;
    // The lines shown. Lines before the first whose revision moved keep their
    // places and pictures; the rest are laid out and drawn again.
    void setLines(QList<Line> lines);
    const Line &line(int index) const { return m_lines[index]; }
    // The first line the last setLines laid out again (count() for none).
    int laidOutFrom() const { return m_laidOutFrom; }
    // Scrolls the screen until the whole line is in view, again as the
    // layout grows under it (a line just added lands below the fold).
    void bringIntoView(int index);

    QList<Part> parts(int index) const override;
    QString cardName(int index) const override;
    QString cardDescription(int index) const override;

signals:
    void lineTapped(int index);
    void deleteRequested(int index);
    void updatePriceRequested(int index);
    // The last line went while the list had the keys: the owner says where they go.
    void emptiedWithKeys();

protected:
    int cardHeight(int index, int width) const override;
    void paintCard(QPainter &painter, int index, const QRect &rect) const override;
    void lookChanged() override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Metrics;
    struct Geometry;
    const Metrics &metrics() const;
    // What a line measures at a width, kept for the last width asked.
    struct Measured
    {
        int width = -1;
        int barHeight = 0;
        QStringList amountRows;
    };
    const Measured &measured(int index, int width) const;
    int barHeight(int index, int width) const { return measured(index, width).barHeight; }
    Geometry geometry(int index, int width) const;
    int partIdAt(int index, const QPoint &point) const;
    void showLineToBring();

    QList<Line> m_lines;
    // Per line: what it measured at the width it was last measured at.
    mutable QList<Measured> m_measured;
    mutable std::unique_ptr<Metrics> m_metrics;
    int m_laidOutFrom = 0;
    // The line bringIntoView waits to show whole, -1 for none.
    int m_lineToBring = -1;
    // The button under the mouse, drawn as the toolkit's hovered button.
    int m_hoverIndex = -1;
    int m_hoverPart = 0;
};
