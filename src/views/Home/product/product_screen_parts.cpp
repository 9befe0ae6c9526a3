#include "views/Home/product/product_screen_parts.h"

#include "shared/app/navigator.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/product/product_icons.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ProductAppBar::ProductAppBar(QWidget *parent) : QFrame(parent)
{
    setProperty("role", "appBar");
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    m_leading = new QToolButton(this);
    m_leading->setAutoRaise(true);
    m_leading->setIconSize(QSize(24, 24));
    m_leading->setFixedSize(40, 40);
    m_leading->hide();
    connect(m_leading, &QToolButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    m_title = new QLabel(this);
    row->addWidget(m_leading);
    row->addWidget(m_title, 1);
}

void ProductAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ProductAppBar::setLeading(const QIcon &icon, const QString &tooltip, std::function<void()> action)
{
    m_leading->setIcon(icon);
    m_leading->setToolTip(tooltip);
    m_leading->setAccessibleName(tooltip);
    m_leading->show();
    m_action = std::move(action);
}

QCoro::Task<bool> askYesNo(QWidget *parent, YesNoQuestion question)
{
    const WidgetTheme &theme = WidgetTheme::current();
    QPointer<QDialog> dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setWindowTitle(question.title);
    dialog->setModal(true);
    dialog->setMinimumWidth(360);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { color: %2; }")
                              .arg(theme.card.name(), theme.onSurface.name()));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    if (question.helpIcon) {
        auto *icon = new QLabel(dialog);
        icon->setPixmap(productIcon(ProductIcon::Help, theme.primary, 40).pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
    }
    auto *title = new QLabel(question.title, dialog);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->setAlignment(question.helpIcon ? Qt::AlignCenter : Qt::AlignLeft);
    column->addWidget(title);
    auto *text = new QLabel(question.text, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *no = new QPushButton(question.noText, dialog);
    auto *yes = new QPushButton(question.yesText, dialog);
    no->setProperty("flat", true);
    yes->setDefault(true);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    yes->setFocus();
    // Deleted only after the answer arrived: a dialog deleted on close is gone
    // before its queued answer is delivered, and the question never returns.
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return answer == QDialog::Accepted;
}

void closeScreen(QWidget *screen, const QVariant &result)
{
    Navigator *nav = navigatorKey().currentState();
    if (nav && nav->current() == screen)
        nav->pop(result);
}
