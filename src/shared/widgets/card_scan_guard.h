#pragma once
// A scanner's code never answers a card, a menu or a sheet. While one of
// them stands over the window (`ModalOverlay`: every question, the change,
// the QR, payment and cash-close dialogs; the menu drawer; a bottom sheet or
// the category sheet) or a dialog window is open (the save dialog that a
// card's answer opened), the Return ending keys that came at a scanner's
// speed presses, holds, opens, chooses, saves and closes nothing, wherever
// those keys went: into the cover, or into the screen beneath before it
// opened. The cover stays, each field the code's keys went into gets back
// what it held before them, and a notice names the code in words that say
// what to answer or close before scanning again; it stands at the top of the
// window and lets every click through, so it hides no button the user needs
// next. A person's Return passes as before. A field or list that watches for
// scans itself (`ScanCatcher`) judges its own keys, unless a cover stands
// over it: it hands the code on.
#include "shared/widgets/scan_catcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class QKeyEvent;

class CardScanGuard : public QObject
{
    Q_OBJECT
public:
    // Puts the application's one guard in place (made at the first call),
    // ahead of the application's other key filters: it sees every key first.
    static void install();

    // What may stand over a window and wait for the user.
    enum class Cover { card, menu, sheet };
    // A scan is refused while `cover` is shown; called again as it opens,
    // the guard is put ahead of the key filters made since (a sheet's own).
    static void watchCover(QWidget *cover, Cover kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CardScanGuard(QObject *application);
    // The guard, made at the first call and put ahead of every key filter.
    static CardScanGuard *installed();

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

    // Where a scan landing in the receiver is refused: the notice's words
    // and the window it is shown on.
    struct Refusal
    {
        QString noticeKey;
        QWidget *noticeWindow = nullptr;
    };
    std::optional<Refusal> refusalAt(QWidget *receiver) const;
    // Returns true when the Return was a scan's and is kept from the cover.
    bool judgeReturn(QWidget *receiver, const QKeyEvent *key);

    struct WatchedCover
    {
        QPointer<QWidget> widget;
        Cover kind;
    };
    // The newest opened last.
    std::vector<WatchedCover> m_covers;
    ScanKeyRun m_run;
    // One a character of the run, oldest first.
    std::vector<TypedKey> m_typed;
};
