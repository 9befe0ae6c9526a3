/*
 * Asks a yes or no question on a card in a modal overlay and hands the answer to a waiting
 * coroutine. The buttons, Escape and the overlay's closing or destruction all report to one relay,
 * which passes on only the first answer. That answer resumes the coroutine, which then releases
 * the relay. Because closing counts as no, an answer has to reach the relay before the overlay is
 * dismissed.
 */
#include "shared/widgets/question_dialog.h"

#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// Carries the first answer to the waiting coroutine; it lives in the
// coroutine's frame, so no closing of the card can lose the answer.
class AnswerRelay : public QObject
{
    Q_OBJECT
public:
    void give(bool yes)
    {
        // A click on yes gives true and then dismisses the overlay, whose signal gives false; that
        // second answer stops here. The flag is set before the signal goes out, so a call made
        // during it is dropped too.
        if (m_given)
            return;
        m_given = true;
        emit answered(yes);
    }

signals:
    void answered(bool yes);

private:
    bool m_given = false;
};

// The text on an error-coloured button: white on the light theme's dark red,
// dark red on the dark theme's pale one.
QColor destructiveText(const WidgetTheme &theme) { return theme.dark ? QColor(0xFF690005) : QColor(Qt::white); }

} // namespace

QuestionCard::QuestionCard(const Question &question, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("questionCard"));
    const WidgetTheme &theme = WidgetTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!question.icon.isNull()) {
        auto *icon = new QLabel(this);
        // The icon is shown at the first size it reports, or at 40 x 40 when it reports none.
        const QSize size = question.icon.availableSizes().value(0, QSize(40, 40));
        icon->setObjectName(QStringLiteral("questionIcon"));
        icon->setPixmap(question.icon.pixmap(size));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
    }
    auto *title = new QLabel(question.title, this);
    title->setObjectName(QStringLiteral("questionTitle"));
    title->setProperty("role", "title");
    QFont bold = theme.titleLarge;
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    title->setAlignment(question.icon.isNull() ? Qt::AlignLeft : Qt::AlignCenter);
    column->addWidget(title);
    auto *text = new QLabel(question.text, this);
    text->setObjectName(QStringLiteral("questionText"));
    text->setWordWrap(true);
    text->setFont(theme.bodyLarge);
    // With an icon the card is centred, title and text alike.
    text->setAlignment(question.icon.isNull() ? Qt::AlignLeft : Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(4);
    auto *buttons = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which keeps the buttons together at the
    // row's end.
    buttons->addStretch();
    m_no = new QPushButton(question.noText, this);
    m_no->setObjectName(QStringLiteral("questionNo"));
    m_no->setProperty("flat", true);
    m_yes = new QPushButton(question.yesText, this);
    m_yes->setObjectName(QStringLiteral("questionYes"));
    // Being the default lets the button take Return while it has the focus.
    m_yes->setDefault(true);
    for (QPushButton *b : {m_no, m_yes}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setMinimumHeight(36);
    }
    // The selectors match the object name set above, so the two must change together. The second
    // colour serves both the text and the focus border: #690005 on the dark theme, white on the
    // light one.
    if (question.destructive)
        m_yes->setStyleSheet(
            QStringLiteral("QPushButton#questionYes { background: %1; color: %2; }"
                           " QPushButton#questionYes:focus { border: 2px solid %2; padding: 8px 22px; }")
                .arg(theme.error.name(), destructiveText(theme).name()));
    buttons->addWidget(m_no);
    buttons->addWidget(m_yes);
    column->addLayout(buttons);
}

QCoro::Task<bool> askQuestion(QWidget *context, Question question)
{
    // The card is built before the task starts, so the question need not outlive this call.
    return askWithCard(context, new QuestionCard(question));
}

QCoro::Task<bool> askWithCard(QWidget *context, QuestionCard *card)
{
    // Released through the event loop: the answer is delivered from its own
    // queued call.
    auto *relay = new AnswerRelay;
    auto *overlay = new ModalOverlay(context, card, 420);
    overlay->setObjectName(QStringLiteral("questionDialog"));
    QPointer<ModalOverlay> guard(overlay);
    // The answer is given first, since dismissing would otherwise record a no. The overlay is held
    // by a guarded pointer because it may be gone by then.
    auto answer = [relay, guard](bool yes) {
        relay->give(yes);
        if (guard)
            guard->dismiss();
    };
    // With the relay as context, these connections end when it is deleted, so a late click cannot
    // reach it.
    QObject::connect(card->yesButton(), &QPushButton::clicked, relay, [answer] { answer(true); });
    QObject::connect(card->noButton(), &QPushButton::clicked, relay, [answer] { answer(false); });
    QPointer<AnswerRelay> relayGuard(relay);
    // This is a stored function and not a connection, so it does not end with the relay and has to
    // check for it itself.
    overlay->setEscapeAction([answer, relayGuard] {
        if (relayGuard)
            answer(false);
    });
    // Gone without an answer (its screen closed, the window went): no.
    QObject::connect(overlay, &ModalOverlay::dismissed, relay, [relay] { relay->give(false); });
    QObject::connect(overlay, &QObject::destroyed, relay, [relay] { relay->give(false); });
    overlay->open();
    // Focus is set only once the overlay is open, so the keyboard starts on yes.
    card->yesButton()->setFocus(Qt::OtherFocusReason);
    const bool yes = co_await qCoro(relay, &AnswerRelay::answered);
    relay->deleteLater();
    co_return yes;
}

QList<QuestionCard *> openQuestions(QWidget *window)
{
    QList<QuestionCard *> out;
    // Any widget in the window will do, as it is widened to its top-level window. Overlays that
    // hold something other than a question card fail the cast and are left out.
    for (ModalOverlay *overlay : ModalOverlay::openOn(window ? window->window() : nullptr))
        if (auto *card = qobject_cast<QuestionCard *>(overlay->content()))
            out.append(card);
    return out;
}

#include "question_dialog.moc"
