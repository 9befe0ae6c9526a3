/*
 * Asks an update checker for a newer release and, when one is reported, shows a modal dialog with
 * its texts. runUpdatePrompt awaits the check, builds a CustomUpgradeAlert over the navigator's
 * window and opens it without waiting for the user's answer. The required flag, copied from the
 * release, decides whether a later button exists, whether the update button closes the dialog and
 * whether Escape is ignored. The dialog holds the checker as a raw pointer, so the checker has to
 * outlive it.
 */
#include "shared/app/update_prompt.h"

#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<AvailableUpdate>> StoreUpdateChecker::check(QString) { co_return std::nullopt; }

// Each replacement is a single pass: two blanks become one, but four become two. "Hola-usted
// puede" ends as "Hola, usted puede".
QString CustomUpgradeAlert::cleanMessage(QString message)
{
    message.replace(QStringLiteral("-usted"), QStringLiteral(", usted"));
    message.replace(QStringLiteral("  "), QStringLiteral(" "));
    return message;
}

CustomUpgradeAlert::CustomUpgradeAlert(const AvailableUpdate &update, UpdateChecker *checker, QWidget *parent)
    : QDialog(parent)
    , m_required(update.required)
{
    setObjectName(QStringLiteral("customUpgradeAlert"));
    setModal(true);
    setMinimumWidth(380);
    setMaximumWidth(460);
    setAttribute(Qt::WA_StyledBackground);
    const AppTheme &theme = appThemeNotifier().value();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(28, 24, 28, 20);
    col->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(icons::pixmap(QStringLiteral("system_update"), theme.scheme.primary, 48, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    col->addWidget(icon);
    auto *title = new QLabel(update.title);
    title->setObjectName(QStringLiteral("upgradeTitle"));
    title->setFont(AppTheme::font(14, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    auto *message = new QLabel(cleanMessage(update.message));
    message->setObjectName(QStringLiteral("upgradeMessage"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    col->addWidget(message);
    if (!update.releaseNotes.isEmpty()) {
        auto *notes = new QLabel;
        notes->setObjectName(QStringLiteral("upgradeNotes"));
        notes->setWordWrap(true);
        // At most five lines, the last one ending in an ellipsis.
        const QFontMetrics fm(notes->font());
        const QStringList lines = update.releaseNotes.split(QLatin1Char('\n'));
        // With seven lines, the first five stay and the fifth gets the ellipsis; if that makes it
        // wider than 360 pixels, its end is cut to fit.
        QStringList shown = lines.mid(0, 5);
        if (lines.size() > 5)
            shown.last() = fm.elidedText(shown.last() + QStringLiteral(" …"), Qt::ElideRight, 360);
        notes->setText(shown.join(QLatin1Char('\n')));
        // Five text lines plus 16 pixels for the 8-pixel padding above and below in the style
        // sheet; change the two together.
        notes->setMaximumHeight(fm.lineSpacing() * 5 + 16);
        notes->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 8px;")
                                 .arg(theme.scheme.surfaceContainer.name()));
        col->addWidget(notes);
    }
    auto *updateButton = new QPushButton(update.updateText);
    updateButton->setObjectName(QStringLiteral("upgradeButton"));
    updateButton->setMinimumWidth(300);
    col->addWidget(updateButton);
    // A required update leaves the dialog open after the click. A null checker is allowed: the
    // button then does no more than close an optional prompt.
    connect(updateButton, &QPushButton::clicked, this, [this, checker] {
        if (checker)
            checker->openStore();
        if (!m_required)
            accept();
    });
    if (!m_required) {
        auto *later = new QPushButton(update.laterText);
        later->setObjectName(QStringLiteral("upgradeLater"));
        later->setProperty("flat", true);
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
        col->addWidget(later, 0, Qt::AlignCenter);
    }
}

bool CustomUpgradeAlert::hasLaterButton() const
{
    // Relies on the object name set in the constructor; adding the button to the layout made it a
    // child of the dialog, so findChild reaches it.
    return findChild<QPushButton *>(QStringLiteral("upgradeLater")) != nullptr;
}

void CustomUpgradeAlert::keyPressEvent(QKeyEvent *event)
{
    // A required update cannot be escaped.
    if (m_required && event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

QCoro::Task<> runUpdatePrompt(std::shared_ptr<UpdateChecker> checker)
{
    if (!checker)
        co_return;
    QString language = Localization::instance().language();
    if (language.isEmpty())
        language = QStringLiteral("es");
    const auto update = co_await checker->check(language);
    // Looked up after the wait, because the navigator may come or go while the check runs.
    Navigator *navigator = navigatorKey().currentState();
    if (!update || !navigator)
        co_return;
    auto *alert = new CustomUpgradeAlert(*update, checker.get(), navigator->window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QObject::destroyed, [checker] {}); // keeps the checker while shown
    // open() returns at once and the coroutine ends, dropping its own share of the checker; the
    // copy held by the connection above is released when the alert is deleted on closing.
    alert->open();
}
