#pragma once
// A scanner's code never answers a card. While a card stands over the
// window (`ModalOverlay`: every question, the change, the QR, payment and
// cash-close dialogs) or a dialog window is open (the save dialog that a
// card's answer opened), the Return ending keys that came at a scanner's
// speed presses, saves and closes nothing, wherever those keys went: into
// the card, or into the screen beneath before the card opened. The card
// stays, each field the code's keys went into gets back what it held before
// them, and a notice names the code, to be scanned again once the card is
// answered. A person's Return passes as before. A field or list that
// watches for scans itself (`ScanCatcher`) judges its own keys: it hands the
// code on.
#include "shared/widgets/scan_catcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QKeyEvent;

class CardScanGuard : public QObject
{
    Q_OBJECT
public:
    // Puts the application's one guard in place (made at the first call),
    // ahead of the application's other key filters: it sees every key first.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CardScanGuard(QObject *application);

    // A character of the run and the field it went into, as the field was
    // before it (no field for a key that went into a button).
    struct TypedKey
    {
        QString text;
        QPointer<QWidget> field;
        QString fieldText;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    static TypedKey typedInto(QWidget *receiver, const QString &text);
    static void giveBack(const TypedKey &key);
    // Returns true when the Return was a scan's and is kept from the card.
    bool judgeReturn(QWidget *receiver, const QKeyEvent *key);

    ScanKeyRun m_run;
    // One a character of the run, oldest first.
    std::vector<TypedKey> m_typed;
};
