/*
 * Turns a dialog's end into a value a coroutine can await: a parentless relay object records the
 * first answer, signals it, and is deleted once the code has been read.
 */
#include "shared/widgets/dialog_answer.h"

#include <QDialog>
#include <QCoro/QCoroSignal>

namespace {

class DialogAnswerRelay : public QObject
{
    Q_OBJECT
public:
    void give(int code)
    {
        // The first answer wins. A dialog accepted with 1 and later destroyed also sends Rejected,
        // which stops here, so the code stays 1.
        if (m_given)
            return;
        m_given = true;
        m_code = code;
        emit answered();
    }
    int code() const { return m_code; }

signals:
    void answered();

private:
    bool m_given = false;
    int m_code = QDialog::Rejected;
};

} // namespace

QCoro::Task<int> openAndWaitForAnswer(QDialog *dialog) { return waitForAnswer(dialog, true); }

QCoro::Task<int> waitForAnswer(QDialog *dialog, bool open)
{
    auto *relay = new DialogAnswerRelay;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(dialog, &QDialog::finished, relay, &DialogAnswerRelay::give);
    QObject::connect(dialog, &QObject::destroyed, relay, [relay] { relay->give(QDialog::Rejected); });
    if (open)
        dialog->open();
    co_await qCoro(relay, &DialogAnswerRelay::answered);
    const int code = relay->code();
    relay->deleteLater();
    co_return code;
}

#include "dialog_answer.moc"
