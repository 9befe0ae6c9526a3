/*
 * Paints a rounded pill holding an icon and a label, and builds a modal question with two buttons.
 * A pill is made either with a colour of its own or from a document status code; the code's label
 * and icon are looked up once at construction, while its colour is resolved on each paint. The
 * dialog hands its answer back through the ordinary accepted or rejected result of QDialog.
 */
#include "views/Home/report/report_widgets.h"

#include "shared/doc_status_color.h"
#include "shared/icons/icon.h"
#include "theme/app_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

StatusPillLabel::StatusPillLabel(const QString &label, const QColor &colour, QString icon, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_colour(colour)
    , m_icon(icon)
{
    setObjectName(QStringLiteral("statusPill"));
    setFont(AppTheme::font(9, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

StatusPillLabel::StatusPillLabel(const QString &code, QWidget *parent)
    : StatusPillLabel(docStatusPill(code).label, QColor(), docStatusPill(code).icon, parent)
{
    // Set in the body because a delegating constructor cannot also initialise members. A non-empty
    // code is what makes paintEvent ignore the invalid colour passed above.
    m_statusCode = code;
}

QSize StatusPillLabel::sizeHint() const
{
    // The 44 covers the 32 before the text, the 8 after it and a little slack for the half-pixel
    // insets and the cut fraction: a label 100 wide gives a pill of 144. Change it together with
    // the insets in paintEvent.
    return {static_cast<int>(QFontMetricsF(font()).horizontalAdvance(m_label)) + 44, 28};
}

void StatusPillLabel::paintEvent(QPaintEvent *)
{
    // A status takes its colour as it paints, so it follows the theme.
    const AppTheme &theme = appThemeNotifier().value();
    QColor colour = m_statusCode.isEmpty() ? m_colour : docStatusColor(m_statusCode, theme.isDark());
    if (!colour.isValid())
        colour = theme.scheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour;
    fill.setAlphaF(0.12);
    p.setPen(QPen(colour, 1));
    p.setBrush(fill);
    // Half a pixel in on each side keeps the one-pixel outline wholly inside the widget instead of
    // clipped at its edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.drawPixmap(QPointF(10, (height() - 16) / 2.0), icons::icon(m_icon, colour, 16).pixmap(16, 16));
    p.setPen(colour);
    p.drawText(r.adjusted(32, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

QuestionDialog::QuestionDialog(const QString &title, const QString &text, const QString &noText, const QString &yesText,
                               bool spread, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("questionDialog"));
    setModal(true);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto *t = new QLabel(title, this);
    t->setFont(AppTheme::font(13, QFont::Bold));
    layout->addWidget(t);
    auto *body = new QLabel(text, this);
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *row = new QHBoxLayout;
    m_no = new QPushButton(noText, this);
    m_no->setObjectName(QStringLiteral("questionNo"));
    m_yes = new QPushButton(yesText, this);
    m_yes->setObjectName(QStringLiteral("questionYes"));
    // The stretch goes before both buttons to push them right, or between them to part them.
    if (!spread)
        row->addStretch();
    row->addWidget(m_no);
    if (spread)
        row->addStretch();
    row->addWidget(m_yes);
    layout->addLayout(row);
    // Closing the dialog by Escape or its window button also ends as rejected, the same as this
    // button.
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(320);
}
