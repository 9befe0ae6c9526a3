/*
 * Shows the progress of one SyncState as a small card and lets the user stop the run or start it
 * again. Nearly everything on the card is derived in rebuild(), which runs on each change of the
 * followed states, the language, the theme or the expanded flag. A click on the card only flips
 * that flag, and the button only acts on the state; the new look follows from the state's own
 * change signal. The card keeps no copy of the counts.
 */
#include "shared/widgets/sync_progress_card.h"

#include "platform/async.h"
#include "shared/cache/sync_state.h"
#include "shared/localization/localization.h"
#include "theme/app_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// m_state is read from m_setup, not from the parameter, which has been moved from by then. This
// relies on m_setup being declared before m_state. The state must not be null: it is connected to
// and read before the constructor ends.
SyncProgressCard::SyncProgressCard(SyncCardSetup setup, QWidget *parent)
    : QFrame(parent)
    , m_setup(std::move(setup))
    , m_state(m_setup.state)
{
    setProperty("role", "card");
    setObjectName(m_setup.objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setTextFormat(Qt::PlainText);
    // The title's own width is ignored in the layout, so a long translation cannot push the card
    // wider; the stretch of 1 gives it the space between the two icons.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_expandIcon = new QLabel(this);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    row->addWidget(m_expandIcon);
    column->addLayout(row);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(6);
    column->addWidget(m_bar);
    m_count = new QLabel(this);
    m_count->setProperty("role", "muted");
    column->addWidget(m_count);
    m_page = new QLabel(this);
    column->addWidget(m_page);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_button = new QPushButton(this);
    m_button->setProperty("flat", true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_button);
    column->addLayout(buttonRow);
    connect(m_button, &QPushButton::clicked, this, &SyncProgressCard::onButton);

    connect(m_state, &SyncState::changed, this, &SyncProgressCard::rebuild);
    for (SyncState *other : m_setup.alsoFollow)
        connect(other, &SyncState::changed, this, &SyncProgressCard::rebuild);
    connect(&Localization::instance(), &Localization::languageChanged, this, &SyncProgressCard::rebuild);
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &SyncProgressCard::rebuild);
    rebuild();
}

// Only the width depends on the expanded flag; the height comes from the layout, which leaves out
// the hidden rows.
QSize SyncProgressCard::sizeHint() const { return QSize(m_expanded ? 310 : 210, QFrame::sizeHint().height()); }

QString SyncProgressCard::countText() const { return m_count->text(); }

void SyncProgressCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    rebuild();
}

void SyncProgressCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setExpanded(!m_expanded);
    QFrame::mouseReleaseEvent(event);
}

// One button serves both actions, and the state decides which at the moment of the click. A stop
// already asked for is tested first, so further clicks neither repeat it nor start a new run.
void SyncProgressCard::onButton()
{
    if (m_state->stopRequested)
        return;
    if (m_state->running) {
        m_state->stop();
        return;
    }
    async::spawn(m_state->startFrom(ScreenContext(this)), m_setup.taskName);
}

// Derives the whole card from the state, so it may be called at any time and in any order. The
// card is visible during a run and after a failed one; a run that ends without an error hides it.
// A hidden card keeps its old texts, which the next visible rebuild replaces.
void SyncProgressCard::rebuild()
{
    const SyncState &s = *m_state;
    const bool visible = s.running || s.lastError.has_value();
    setVisible(visible);
    if (!visible)
        return;
    const QColor errorColor = appThemeNotifier().value().scheme.error;
    const QString errorStyle = QStringLiteral("color: %1;").arg(errorColor.name());
    const int iconSize = 16;
    if (s.running) {
        m_icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(iconSize));
    } else {
        m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
    }
    m_title->setText(tx(m_setup.titleKey));
    m_expandIcon->setPixmap(
        style()->standardIcon(m_expanded ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp).pixmap(iconSize));
    if (s.total >= 1) {
        // The bar counts in thousandths, whatever the total: a progress() of 0.25 sets it to 250.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(s.progress() * 1000));
        m_count->setText(QStringLiteral("%1 / %2").arg(s.synced).arg(s.total));
    } else {
        // A range of 0 to 0 makes QProgressBar show a busy indicator, used while a run has no
        // total yet. When not running, the normal range with value 0 gives an empty, still bar.
        m_bar->setRange(0, s.running ? 0 : 1000);
        m_bar->setValue(0);
        // A run that failed before any count is not preparing any more.
        m_count->setText(s.running ? tx("preparingSync") : QStringLiteral("%1 / %2").arg(s.synced).arg(s.total));
    }
    m_page->setVisible(m_expanded);
    // nextPage counts from 0 and is shown from 1, so 0 reads as page 1.
    m_page->setText(tx("page") + QLatin1Char(' ') + QString::number(s.nextPage + 1));
    m_error->setVisible(m_expanded && s.lastError.has_value());
    m_error->setText(tx(m_setup.errorKey));
    m_error->setStyleSheet(errorStyle);
    m_button->setVisible(m_expanded);
    m_button->setStyleSheet(errorStyle);
    // The stopping case must come before the plain running one, since the run still counts as
    // running until it has really stopped.
    if (s.running && s.stopRequested) {
        m_button->setText(tx("stopping"));
        m_button->setIcon({});
        m_button->setEnabled(false);
    } else if (s.running) {
        m_button->setText(tx("stop"));
        m_button->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
        m_button->setEnabled(true);
    } else {
        m_button->setText(tx("retry"));
        m_button->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
        m_button->setEnabled(true);
    }
    // The expanded flag changes sizeHint, so whatever places the card has to be told to ask for it
    // again.
    updateGeometry();
}
