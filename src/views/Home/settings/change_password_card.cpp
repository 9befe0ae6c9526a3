/*
 * Shows two password fields with live rule feedback and carries a change through to the sign-out.
 * Each keystroke goes through recompute() to the state, whose changed signal brings refresh() to
 * redraw the bar, the rule rows and the buttons, so the widgets follow the state and never each
 * other. The update button starts submit(), a coroutine that checks, asks, sends and reports, then
 * hands over to signOutAfterChange(). The card can be destroyed at any of the waits, so a guarded
 * pointer is tested before its members are used again.
 */
#include "views/Home/settings/change_password_card.h"

#include "API/session_state.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/session_bound_outcome.h"
#include "shared/session_ui.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/icons/icon.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// In the same order as shownRules(); row i takes its words from here and its met flag from there,
// so a new rule needs both, as well as the loops that count to 3.
const char *const kRuleKeys[] = {"atLeast5Chars", "atLeastOneUppercase", "atLeastOneLowercase"};

QColor strengthColor(int met)
{
    // None or one met is red, two orange, three green. With none met the bar is empty, so the red
    // shows from the first met rule on.
    if (met <= 1)
        return QColor(0xE5, 0x39, 0x35);
    if (met == 2)
        return QColor(0xFB, 0x8C, 0x00);
    return QColor(0x43, 0xA0, 0x47);
}

} // namespace

ChangePasswordCard::ChangePasswordCard(QWidget *parent)
    : ChangePasswordCard(new ChangePasswordState, parent)
{}

ChangePasswordCard::ChangePasswordCard(ChangePasswordState *state, QWidget *parent)
    : QFrame(parent)
    , m_state(state)
{
    // The card takes ownership, also of a state handed in by the caller, which must therefore not
    // delete it separately while the card lives.
    m_state->setParent(this);
    setObjectName(QStringLiteral("changePasswordCard"));
    setProperty("role", "card");
    setMaximumWidth(500);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    m_shield = new QLabel(this);
    m_shield->setObjectName(QStringLiteral("securityShield"));
    m_shield->setAlignment(Qt::AlignCenter);
    column->addWidget(m_shield);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("securityTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    m_title->setFont(bold);
    // The card's width decides the title's lines (fitTitle), not the title
    // the card's.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The width the title gets is known only once the layout has run, and changes with the window,
    // so the choice between one line and two is made again on each resize.
    m_title->installEventFilter(this);
    column->addWidget(m_title);

    TextfieldOptions hidden;
    hidden.obscure = true;
    hidden.showSubIcon = true;
    hidden.icono = icons::icon(QStringLiteral("lock"), WidgetTheme::current().primary);
    // Both fields share these options, so a keystroke in either evaluates the pair afresh.
    hidden.onChanged = [this](const QString &) { recompute(); };
    m_new = new TextfieldTheme(QString(), hidden, this);
    m_new->setObjectName(QStringLiteral("newPassword"));
    m_confirm = new TextfieldTheme(QString(), hidden, this);
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    column->addWidget(m_new);
    column->addWidget(m_confirm);

    m_strength = new QProgressBar(this);
    m_strength->setObjectName(QStringLiteral("passwordStrength"));
    // The range matches the three rules counted by strength(), so the met count is the bar's value
    // with no scaling.
    m_strength->setRange(0, 3);
    m_strength->setTextVisible(false);
    m_strength->setFixedHeight(6);
    column->addWidget(m_strength);

    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new QLabel(this);
        auto *text = new QLabel(this);
        text->setObjectName(QStringLiteral("passwordRule%1").arg(i));
        row->addWidget(icon);
        row->addWidget(text, 1);
        column->addLayout(row);
        m_ruleIcons << icon;
        m_ruleTexts << text;
    }

    // The press cannot await the coroutine, so it is spawned as a task of its own; the label stays
    // empty until retranslate() below.
    m_update = new ButtonPrimary(
        QString(), [this] { async::spawn(submit(), QStringLiteral("ChangePasswordCard")); }, this);
    m_update->setObjectName(QStringLiteral("updatePassword"));
    // Stands in for the update button while a change is out; refresh() shows exactly one of the
    // two.
    m_loadingButton = new ButtonLoading(true, this);
    m_loadingButton->hide();
    column->addWidget(m_update);
    column->addWidget(m_loadingButton);

    // Connected before the first recompute() below, whose changed signal is what draws the bar,
    // rows and buttons for the first time.
    connect(m_state, &ChangePasswordState::changed, this, [this] { refresh(); });
    // Icons and style sheets hold fixed colours, and labels fixed words, so both are made again
    // when the theme or language changes.
    followThemeAndLanguage(this, [this] {
        retranslate();
        recompute();
    });
    retranslate();
    recompute();
}

QList<bool> ChangePasswordCard::shownRules() const
{
    const PasswordRules &rules = m_state->rules();
    return {rules.minLength, rules.upperCase, rules.lowerCase};
}

void ChangePasswordCard::retranslate()
{
    m_shield->setPixmap(
        icons::pixmap(QStringLiteral("shield"), WidgetTheme::current().primary, 48, devicePixelRatioF()));
    // The new language may need another number of lines, so the fit is measured again here and not
    // only on a resize.
    fitTitle();
    m_new->setLabel(tx("newPassword"));
    m_confirm->setLabel(tx("confirmPassword"));
    for (int i = 0; i < 3; ++i)
        m_ruleTexts[i]->setText(tx(QString::fromLatin1(kRuleKeys[i])));
    m_update->setText(tx("update"));
}

void ChangePasswordCard::fitTitle()
{
    // The title's two lines are for a narrow card; where the card's width
    // holds it on one line, it takes one.
    const QString twoLines = tx("accountSecurity");
    QString oneLine = twoLines;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics metrics = m_title->fontMetrics();
    // Never narrower than its longest line: the card widens before a line is cut.
    int longest = 0;
    // For a text of two lines measuring 90 and 120, the minimum becomes 120 plus the margins; the
    // joined line may be wider than that and is then not used.
    for (const QString &line : twoLines.split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    const QMargins margins = m_title->contentsMargins();
    m_title->setMinimumWidth(longest + margins.left() + margins.right());
    // Compared with the width inside the margins, which is where the text is drawn.
    const bool fits = metrics.horizontalAdvance(oneLine) <= m_title->contentsRect().width();
    const QString shown = fits ? oneLine : twoLines;
    // An unchanged text is not set again, which spares a needless layout pass during a run of
    // resize events.
    if (m_title->text() != shown)
        m_title->setText(shown);
}

bool ChangePasswordCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fitTitle();
    // The event is only observed, so it still reaches the title.
    return QFrame::eventFilter(watched, event);
}

// Also runs without any typing, after a theme or language change and after the fields are cleared.
// The state signals changed even for equal texts, so each call ends in refresh().
void ChangePasswordCard::recompute()
{
    // The user name may have changed since the last keystroke.
    m_state->setPasswords(m_new->text(), m_confirm->text());
}

void ChangePasswordCard::refresh()
{
    const int met = m_state->strength();
    m_strength->setValue(met);
    const WidgetTheme &theme = WidgetTheme::current();
    m_strength->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                             " QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                  .arg(theme.divider.name(), strengthColor(met).name()));
    const QList<bool> shown = shownRules();
    // A met rule in the theme's green, an unmet one in its greys: the light
    // grey of an outline for the circle, the grey of a quiet text for the words.
    const ColorScheme &scheme = appThemeNotifier().value().scheme;
    for (int i = 0; i < 3; ++i) {
        const bool ok = shown[i];
        m_ruleIcons[i]->setPixmap(
            icons::icon(ok ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                        ok ? theme.success : scheme.outline, 18)
                .pixmap(18, 18));
        m_ruleTexts[i]->setStyleSheet(
            QStringLiteral("color: %1;").arg((ok ? theme.success : scheme.onSurfaceVariant).name()));
        // Leaves the row's result readable as a property, without parsing the style sheet.
        m_ruleTexts[i]->setProperty("met", ok);
    }
    // Only the rules decide this; a refusal() is left for the press, where it can be explained in
    // a toast.
    m_update->setButtonEnabled(m_state->rules().canSubmit());
    const bool sending = m_state->isSending();
    m_update->setVisible(!sending);
    m_loadingButton->setVisible(sending);
}

void ChangePasswordCard::toast(const QString &text, int kind) { ToastMessage::show(this, text, ToastType(kind)); }

QCoro::Task<> ChangePasswordCard::submit()
{
    // Checked here as well as on the button, because submit() is public and can be called without
    // a press.
    if (m_state->isSending() || !m_state->rules().canSubmit())
        co_return;
    QPointer<ChangePasswordCard> self(this);
    // Comes before the question, so the user is not asked to confirm a password that would then be
    // turned down.
    if (const std::optional<QString> refusal = m_state->refusal()) {
        toast(*refusal, int(ToastType::warning));
        co_return;
    }
    YesNoQuestion question;
    question.title = tx("updatePassword");
    question.text = tx("updatePasswordMsg");
    question.noText = tx("cancel");
    question.yesText = tx("yesUpdate");
    // The user may leave the page while the question is open, so the pointer is tested before the
    // answer counts.
    const bool yes = co_await m_ask(this, question);
    if (!self || !yes)
        co_return;
    // Its page closed by the back action meanwhile lives on, hidden, until
    // the change has said how it ended and, changed, signed the user out.
    const ScreenWork changing(this);
    // Taken before sending, so that it stands for the sign-in the change began under and not for
    // one made while waiting.
    const SessionBoundOutcome told = SessionBoundOutcome::ofSignedIn();
    // No outcome means that nothing was sent or that the state is gone; in both cases there is
    // nothing to report.
    const std::optional<ChangePasswordState::Outcome> outcome = co_await m_state->submit();
    if (!self || !outcome)
        co_return;
    // A failed change leaves both fields as typed, so the user can try again without retyping.
    if (!outcome->changed) {
        told.tell([&] { toast(outcome->message, int(ToastType::failure)); });
        co_return;
    }
    told.tell([&] { toast(outcome->message, int(ToastType::success)); });
    // Signed out or another role chosen meanwhile: that session is not this
    // change's to end.
    if (told.sessionLasts())
        co_await signOutAfterChange(told);
}

QCoro::Task<> ChangePasswordCard::signOutAfterChange(SessionBoundOutcome told)
{
    // Needed after the pause below, during which the card may be destroyed; from there on no
    // member is touched.
    QPointer<ChangePasswordCard> self(this);
    // The state has forgotten both passwords; the fields follow.
    m_new->setText(QString());
    m_confirm->setText(QString());
    recompute();
    // Taken while the card still exists, since it cannot be made from a destroyed one.
    const ScreenContext context(this);
    // Leaves the success toast on screen for a second and a half before the login screen replaces
    // it.
    co_await async::delay(std::chrono::milliseconds(1500));
    // Signed out by hand during the pause: the next sign-in is not this
    // change's to end.
    if (!told.sessionLasts())
        co_return;
    // Runs even if the card has gone during the pause: the session ends with the change, not with
    // the page.
    SessionState::passwordChanged();
    ScreenContext target;
    // With the card gone the context stays default-made, and the login screen is still asked for.
    if (self)
        target = context;
    if (SessionUi *ui = SessionUi::current())
        ui->showLoginAfterSessionEnd(target);
}
