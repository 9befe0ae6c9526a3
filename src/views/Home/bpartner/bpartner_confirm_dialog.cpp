#include "views/Home/bpartner/bpartner_confirm_dialog.h"

#include "shared/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <memory>

BPartnerConfirmDialog::BPartnerConfirmDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setProperty("role", "title");
    auto *body = new QLabel(text, this);
    body->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(tx(QStringLiteral("cancel")), this);
    m_cancel->setProperty("flat", true);
    m_confirm = new QPushButton(tx(QStringLiteral("confirm")), this);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> BPartnerConfirmDialog::ask(QWidget *parent, QString title, QString text)
{
    QPointer<BPartnerConfirmDialog> dialog = new BPartnerConfirmDialog(title, text, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->confirmButton()->setFocus();
    // The answer arrives through a future, which also ends (as a "no") when
    // the dialog goes away with its screen.
    auto answer = std::make_shared<int>(QDialog::Rejected);
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> finished = promise->future();
    promise->start();
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), [answer, promise](int result) {
        *answer = result;
        promise->finish();
    });
    co_await finished;
    co_return *answer == QDialog::Accepted;
}
