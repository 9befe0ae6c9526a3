/*
 * Warns a user whose password equals the user name, in a frameless modal dialog that paints its
 * own rounded panel. passwordEqualsUserName is the test; show creates and opens the dialog and
 * returns at once, so the outcome comes later through done(): Accepted from the change button,
 * Rejected from the later button or the end of the session. reject() is emptied, so a way out must
 * call done() itself.
 */
#include "views/Home/dashboard/password_warning_dialog.h"

#include "API/session_state.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/routes.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Case counts, outer blanks do not: " ana " matches "ana", but "Ana" does not. Two blank fields
// give false.
bool passwordEqualsUserName(const QString &userName, const QString &password)
{
    const QString user = userName.trimmed();
    return !user.isEmpty() && user == password.trimmed();
}

PasswordWarningDialog::PasswordWarningDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("passwordWarningDialog"));
    setModal(true);
    setWindowFlag(Qt::FramelessWindowHint, true);
    // Leaves the corners outside the rounded panel of paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setMaximumWidth(380);
    const AppTheme &theme = appThemeNotifier().value();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 20);
    layout->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setPixmap(icons::icon(QStringLiteral("warning"), QColor(0xff, 0xc1, 0x07), 64).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *title = new QLabel(tx(QStringLiteral("passwordWarningTitle")), this);
    title->setObjectName(QStringLiteral("passwordWarningTitle"));
    title->setFont(AppTheme::font(14, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *body = new QLabel(tx(QStringLiteral("passwordWarningBody")), this);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    layout->addWidget(body);
    for (QLabel *l : {title, body}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, theme.bodyText);
        l->setPalette(pal);
    }

    m_change = new ButtonPrimary(
        tx(QStringLiteral("changePasswordNow")),
        [this] {
            // Looked up before done(), which closes the dialog and, with WA_DeleteOnClose,
            // schedules its deletion; afterwards the lambda uses just this local.
            Navigator *nav = navigatorFor(parentWidget());
            done(QDialog::Accepted);
            // The same page as the settings menu's password entry.
            if (nav)
                nav->push(makeScreen(route::changePassword));
        },
        this);
    m_change->setObjectName(QStringLiteral("changePasswordNow"));
    layout->addWidget(m_change);
    m_later = new QPushButton(tx(QStringLiteral("maybeLater")), this);
    m_later->setObjectName(QStringLiteral("maybeLater"));
    m_later->setFlat(true);
    m_later->setCursor(Qt::PointingHandCursor);
    // done() and not reject(), which does nothing here.
    connect(m_later, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    layout->addWidget(m_later);
    setFixedWidth(380);
    // A warning about the session's password goes when that session ends
    // (a 401 in the background, a log-out): it is no question for the next one.
    connect(&SessionEnds::instance(), &SessionEnds::ended, this, [this] { done(QDialog::Rejected); });
}

PasswordWarningDialog *PasswordWarningDialog::show(QWidget *context)
{
    auto *dialog = new PasswordWarningDialog(context ? context->window() : nullptr);
    // Qt deletes the dialog once closed, so the pointer returned by show must not be deleted by
    // the caller or kept past closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// QDialog sends Escape and a window close request here.
void PasswordWarningDialog::reject()
{
    // Only the two buttons close it.
}

void PasswordWarningDialog::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = appThemeNotifier().value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor panel = theme.card;
    panel.setAlphaF(0.94);
    p.setPen(QPen(theme.divider, 1));
    p.setBrush(panel);
    // The inset keeps the antialiased outline inside the widget: at width 380 the panel is 378
    // wide.
    p.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 24, 24);
}
