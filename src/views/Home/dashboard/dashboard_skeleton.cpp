/*
 * Draws still outlines of two chart cards and sweeps a band of light across them.
 * DashboardSkeleton stacks the cards in a scroll area and owns one animation, whose value goes to
 * both through setPhase(), so they shimmer in step. Each card repaints itself from that phase and
 * the current theme. The animation runs between the show and hide events, so a hidden skeleton
 * causes no repaints.
 */
#include "views/Home/dashboard/dashboard_skeleton.h"

#include "theme/app_themes.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

const double DashboardSkeleton::kBarHeights[7] = {0.45, 0.72, 0.58, 0.82, 0.36, 0.64, 0.50};

_DashboardSkeletonCard::_DashboardSkeletonCard(bool showSubtitle, QWidget *parent)
    : QWidget(parent)
    , m_subtitle(showSubtitle)
{
    setFixedWidth(600);
    // The hint depends on m_subtitle, so it is read after the initialiser list has set it: 430
    // high with a subtitle, 400 without.
    setMinimumHeight(sizeHint().height());
}

void _DashboardSkeletonCard::setPhase(qreal phase)
{
    m_phase = phase;
    update();
}

void _DashboardSkeletonCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = appThemeNotifier().value();
    const bool dark = theme.isDark();
    const QColor base = dark ? QColor(0x42, 0x42, 0x42) : QColor(0xe0, 0xe0, 0xe0);
    const QColor shine = dark ? QColor(0x61, 0x61, 0x61) : QColor(0xf5, 0xf5, 0xf5);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.card);
    p.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 16, 16);

    // The light's peak lies at width times phase: at phase 0.5 on a card 600 wide the gradient
    // runs from 0 to 600 with its peak at 300. Beyond that span the end colour, base, goes on.
    QLinearGradient sweep(width() * (m_phase - 0.5), 0, width() * (m_phase + 0.5), 0);
    sweep.setColorAt(0, base);
    sweep.setColorAt(0.5, shine);
    sweep.setColorAt(1, base);
    p.setBrush(sweep);

    const double pad = 20;
    double y = pad;
    p.drawRoundedRect(QRectF(pad, y, 36, 36), 8, 8);
    p.drawRoundedRect(QRectF(pad + 48, y + 7, width() - 2 * pad - 96, 22), 6, 6);
    p.drawRoundedRect(QRectF(width() - pad - 36, y, 36, 36), 8, 8);
    y += 48;
    if (m_subtitle) {
        p.drawRoundedRect(QRectF((width() - 160) / 2.0, y, 160, 18), 6, 6);
        y += 30;
    }
    const QRectF area(pad, y, width() - 2 * pad, 300);
    for (int i = 0; i < 5; ++i)
        p.drawRoundedRect(QRectF(area.left(), area.top() + i * 56 + 10, 28, 10), 4, 4);
    const QRectF bars(area.left() + 44, area.top(), area.width() - 44, area.height() - 28);
    const double slot = bars.width() / 7;
    for (int i = 0; i < 7; ++i) {
        const double h = bars.height() * DashboardSkeleton::kBarHeights[i];
        const QRectF bar(bars.left() + slot * i + slot / 2 - 10, bars.bottom() - h, 20, h);
        QPainterPath path;
        path.addRoundedRect(bar, 6, 6);
        // A square lower half joins the rounded bar so that it stands flat on its base.
        // simplified() merges the two shapes; without it the odd-even fill would leave their
        // overlap empty.
        path.addRect(bar.adjusted(0, bar.height() / 2, 0, 0));
        p.drawPath(path.simplified());
        p.drawRoundedRect(QRectF(bars.left() + slot * i + slot / 2 - 14, area.bottom() - 16, 28, 10), 4, 4);
    }
}

DashboardSkeleton::DashboardSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardSkeleton"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *column = new QWidget;
    column->setMaximumWidth(1200);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    auto *first = new _DashboardSkeletonCard(true, column);
    auto *second = new _DashboardSkeletonCard(false, column);
    layout->addWidget(first, 0, Qt::AlignHCenter);
    layout->addWidget(second, 0, Qt::AlignHCenter);
    layout->addStretch();
    scroll->setWidget(column);
    outer->addWidget(scroll);

    m_sweep = new QVariantAnimation(this);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.5);
    m_sweep->setDuration(1400);
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [first, second](const QVariant &v) {
        // The value runs from 0 to 1.5, so the phase runs from -0.25 to 1.25 and the peak starts
        // and ends outside the card's edges.
        first->setPhase(v.toDouble() - 0.25);
        second->setPhase(v.toDouble() - 0.25);
    });
}

void DashboardSkeleton::showEvent(QShowEvent *) { m_sweep->start(); }

void DashboardSkeleton::hideEvent(QHideEvent *) { m_sweep->stop(); }
