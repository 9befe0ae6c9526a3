/*
 * Shows a red-tinted banner while the sale state counts held sales that wait for their look-up,
 * and hides itself when there are none. The constructor lays out a mark, a text and a button, and
 * refresh() fills them from the state and the current theme. Nothing here listens for changes of
 * state, theme or language, so refresh() has to be called after them.
 */
#include "views/Home/order/sale/sale_waiting_notice.h"

#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/order_new_page_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SaleWaitingNotice::SaleWaitingNotice(const OrderNewPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("saleWaitingNotice"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 0);
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("saleWaitingBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    outer->addWidget(box);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto *mark = new QLabel(box);
    mark->setObjectName(QStringLiteral("saleWaitingMark"));
    row->addWidget(mark, 0, Qt::AlignTop);
    m_text = new QLabel(box);
    m_text->setObjectName(QStringLiteral("saleWaitingText"));
    m_text->setWordWrap(true);
    m_text->setFont(AppTheme::font(10, QFont::Bold));
    row->addWidget(m_text, 1);
    m_open = new QPushButton(box);
    m_open->setObjectName(QStringLiteral("saleWaitingOpen"));
    m_open->setCursor(Qt::PointingHandCursor);
    // A click leads away; the scanner's keys stay with the products meanwhile.
    m_open->setFocusPolicy(Qt::NoFocus);
    connect(m_open, &QPushButton::clicked, this, &SaleWaitingNotice::openRequested);
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    // Comes last because it writes to the text and the button created above.
    refresh();
}

void SaleWaitingNotice::refresh()
{
    const int waiting = m_state->waitingSentSales();
    setVisible(waiting > 0);
    // A hidden notice keeps its old text and colours; the refresh that shows it again renews them
    // all.
    if (waiting <= 0)
        return;
    const AppTheme &theme = appThemeNotifier().value();
    const QColor error = theme.scheme.error;
    // Tinted over the card's colour, not the screen's: the red reads on it.
    QColor tint = error;
    tint.setAlphaF(0.10);
    const QColor box = blend(theme.card, tint);
    // The rules select by object name, so the names set in the constructor have to stay the same
    // as these. The error colour fills each %2.
    setStyleSheet(QStringLiteral("#saleWaitingBox { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "#saleWaitingText { color: %2; }"
                                 "#saleWaitingOpen { color: %2; border: 1px solid %2; border-radius: 8px;"
                                 " padding: 6px 14px; background: transparent; }")
                      .arg(box.name(), error.name()));
    // The mark is not kept as a member and is found by its name. Its pixmap is redrawn here for
    // the current error colour and the screen's pixel ratio.
    if (auto *mark = findChild<QLabel *>(QStringLiteral("saleWaitingMark")))
        mark->setPixmap(icons::pixmap(QStringLiteral("warning"), error, 22, devicePixelRatioF()));
    m_text->setText(m_state->waitingSentNotice());
    m_open->setText(tx(QStringLiteral("saleWaitingOpen")));
}
