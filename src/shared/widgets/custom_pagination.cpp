/*
 * Lays out two round buttons around a page label and calls the owner's callbacks when they are
 * clicked. It never changes the page itself: the owner reacts to a callback and passes new values
 * through setState(). Construction, setState() and theme or language changes all go through
 * refresh(), which rebuilds the whole look from the members.
 */
#include "shared/widgets/custom_pagination.h"

#include "shared/localization/localization.h"
#include "shared/icons/icon.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// Tonal icon button: the secondary-container tone, round.
QString tonalStyle(const WidgetTheme &t)
{
    const QColor bg = t.primaryContainer;
    const QColor hover = blend(bg, withOpacity(t.onPrimaryContainer, 0.08));
    const QColor disabled = withOpacity(t.onSurface, 0.12);
    // The radius of 20 is half the fixed button size of 40, which makes the background a circle.
    return QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }"
                          "QToolButton:hover { background: %2; }"
                          "QToolButton:disabled { background: %3; }")
        .arg(bg.name(QColor::HexArgb), hover.name(QColor::HexArgb), disabled.name(QColor::HexArgb));
}

// Puts separate pixmaps into the normal and disabled modes, so Qt shows the chosen faded colour
// instead of deriving its own grey. Each mode gets one pixmap for normal and one for double pixel
// density.
QIcon tonalIcon(const QString &kind, const WidgetTheme &t)
{
    QIcon icon;
    const QIcon on = icons::icon(kind, t.onPrimaryContainer);
    const QIcon off = icons::icon(kind, withOpacity(t.onSurface, 0.38));
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(on.pixmap(QSize(24, 24), dpr), QIcon::Normal);
        icon.addPixmap(off.pixmap(QSize(24, 24), dpr), QIcon::Disabled);
    }
    return icon;
}

} // namespace

CustomPagination::CustomPagination(int page, int pageCount, std::function<void()> onPrevious,
                                   std::function<void()> onNext, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_pageCount(pageCount)
    , m_onPrevious(std::move(onPrevious))
    , m_onNext(std::move(onNext))
    , m_previous(new QToolButton(this))
    , m_label(new QLabel(this))
    , m_next(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);
    row->addStretch();
    row->addWidget(m_previous);
    row->addWidget(m_label);
    row->addWidget(m_next);
    row->addStretch();
    for (QToolButton *b : {m_previous, m_next}) {
        b->setFixedSize(40, 40);
        b->setIconSize(QSize(24, 24));
        b->setCursor(Qt::PointingHandCursor);
    }
    // The member is read at the click, so callbacks replaced by setState() work without a new
    // connection.
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_onPrevious)
            m_onPrevious();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_onNext)
            m_onNext();
    });
    followThemeAndLanguage(this, [this] { refresh(); });
    refresh();
}

// Replaces all four values, so an empty callback passed here disables its button even if it had an
// action before.
void CustomPagination::setState(int page, int pageCount, std::function<void()> onPrevious, std::function<void()> onNext)
{
    m_page = page;
    m_pageCount = pageCount;
    m_onPrevious = std::move(onPrevious);
    m_onNext = std::move(onNext);
    refresh();
}

// Pages count from 0 inside and from 1 on screen: page 0 of 3 is shown as 1 of 3. Neither number
// is checked against the other.
QString CustomPagination::pageText() const
{
    return tx(QStringLiteral("pageOf"),
              {{QStringLiteral("page"), QString::number(m_page + 1)},
               {QStringLiteral("total"), QString::number(m_pageCount)}});
}

void CustomPagination::refresh()
{
    const WidgetTheme &t = WidgetTheme::current();
    m_previous->setToolTip(tx(QStringLiteral("previous")));
    m_next->setToolTip(tx(QStringLiteral("next")));
    // A button is enabled exactly when it has a callback; the page numbers play no part.
    m_previous->setEnabled(bool(m_onPrevious));
    m_next->setEnabled(bool(m_onNext));
    const QString style = tonalStyle(t);
    m_previous->setStyleSheet(style);
    m_next->setStyleSheet(style);
    // The icons have their colours painted in, so they must be made anew for each theme.
    m_previous->setIcon(tonalIcon(QStringLiteral("chevron_left"), t));
    m_next->setIcon(tonalIcon(QStringLiteral("chevron_right"), t));
    QFont f = t.bodyLarge;
    f.setWeight(QFont::Bold);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(t.bodyText.name(QColor::HexArgb)));
    m_label->setText(pageText());
}
