#include "shared/widgets/app_bar.h"

#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"

#include <QHBoxLayout>
#include <QToolButton>

AppBar::AppBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("appBar"));
    setProperty("role", "appBar");
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(56);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 12, 0);
    m_row->setSpacing(12);
    // The two slots keep the same width when the title is centred, so the
    // title stands in the middle of the bar and still clears the buttons.
    m_leadingSlot = new QWidget(this);
    auto *leading = new QHBoxLayout(m_leadingSlot);
    leading->setContentsMargins(0, 0, 0, 0);
    m_title = new ElidingLabel(QString(), this);
    m_title->setObjectName(QStringLiteral("screenTitle"));
    m_title->setFont(AppTheme::font(14, QFont::DemiBold));
    m_trailingSlot = new QWidget(this);
    m_actions = new QHBoxLayout(m_trailingSlot);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);
    m_actions->addStretch();
    m_row->addWidget(m_leadingSlot);
    m_row->addWidget(m_title, 1);
    m_row->addWidget(m_trailingSlot);
    refreshTheme();
    followThemeAndLanguage(this, [this] { refreshTheme(); });
}

void AppBar::setTitle(const QString &title) { m_title->setFullText(title); }

QString AppBar::title() const { return m_title->fullText(); }

void AppBar::setTitleCentred(bool centred)
{
    m_centred = centred;
    m_title->setAlignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    balance();
}

void AppBar::setLeading(QWidget *widget)
{
    if (m_leading && m_leading != widget)
        m_leading->hide();
    m_leading = widget;
    widget->setParent(m_leadingSlot);
    m_leadingSlot->layout()->addWidget(widget);
    widget->show();
    balance();
}

QToolButton *AppBar::setBackAction(std::function<void()> action)
{
    if (!m_back) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setAutoRaise(true);
        m_back->setIconSize(QSize(24, 24));
        m_back->setFixedSize(40, 40);
        m_back->setCursor(Qt::PointingHandCursor);
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (m_backAction)
                m_backAction();
        });
    }
    m_backAction = std::move(action);
    setLeading(m_back);
    refreshTheme();
    return m_back;
}

void AppBar::addAction(QWidget *action)
{
    action->setParent(m_trailingSlot);
    m_actions->addWidget(action);
    balance();
}

void AppBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    balance();
}

void AppBar::balance()
{
    m_leadingSlot->setMinimumWidth(0);
    m_trailingSlot->setMinimumWidth(0);
    const int leading = m_leadingSlot->sizeHint().width();
    const int trailing = m_trailingSlot->sizeHint().width();
    if (m_centred) {
        m_leadingSlot->setMinimumWidth(std::max(leading, trailing));
        m_trailingSlot->setMinimumWidth(std::max(leading, trailing));
    }
    m_trailingSlot->setVisible(m_centred || m_actions->count() > 1);
}

void AppBar::refreshTheme()
{
    const AppTheme &theme = appThemeNotifier().value();
    const QColor foreground = theme.appBarForeground;
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, foreground);
    m_title->setPalette(pal);
    if (m_back) {
        m_back->setIcon(icons::icon(QStringLiteral("arrow_back"), foreground));
        m_back->setToolTip(tx("back"));
        m_back->setAccessibleName(tx("back"));
        QColor hover = foreground;
        hover.setAlpha(40);
        m_back->setStyleSheet(
            QStringLiteral("QToolButton#backButton { border: 2px solid transparent; border-radius: 20px; }"
                           " QToolButton#backButton:hover { background: %1; }"
                           " QToolButton#backButton:focus { border-color: %2; }")
                .arg(hover.name(QColor::HexArgb), foreground.name()));
    }
}
