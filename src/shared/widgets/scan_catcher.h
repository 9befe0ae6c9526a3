#pragma once
// Watches the keys typed into a dialog, an open list or a field: a code that
// arrives at a scanner's speed and ends with Return is reported by `scanned`,
// and that Return goes no further (it would confirm the dialog, pick the row
// or take the field's whole text). A person's typing passes as it always
// did. The characters themselves are not held back: the owner closes what
// they went into without applying it, or puts the code in their place.
#include "shared/widgets/scanner_burst.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QKeyEvent;

// The widget a key press lands in first: the one with the keyboard (in an
// open popup, its focused widget or the popup itself). A key not taken
// travels on to the parents; it counts only here.
QWidget *firstKeyReceiver();

// A run of key presses read as they come, judged at Return by the burst.
// Its times come from the events (the time the key was made) or from the
// steady clock when the events carry none; never both in one run.
class ScanKeyRun
{
public:
    static bool isReturn(const QKeyEvent *key);
    // A press other than Return: a character joins the run, any other key
    // (an arrow, Backspace) ends it, a modifier does neither. True when it
    // joined.
    bool add(const QKeyEvent *key);
    // Return: the run's fast tail when it came at a scanner's speed; the
    // run ends either way.
    std::optional<QString> takeReturn(const QKeyEvent *key);
    void reset() { m_burst.reset(); }
    // The keys in the run now.
    std::size_t size() const { return m_burst.size(); }

private:
    qint64 timeOf(const QKeyEvent *key);

    ScannerBurst m_burst;
    bool m_eventTimes = false;
};

class ScanCatcher : public QObject
{
    Q_OBJECT
public:
    // Watches the keys that reach `root` or a widget inside it, from now
    // until `root` goes; a child of `root`.
    explicit ScanCatcher(QWidget *root);
    ~ScanCatcher() override;

    // Whether a key landing first in `widget` is this catcher's to judge.
    bool watches(const QWidget *widget) const;
    // Whether a catcher watches a shown part of `window`: the sale's fields,
    // where a scanned code goes into the sale.
    static bool watchesIn(const QWidget *window);

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the key was typed into `root` (once: not again as it travels to the parents).
    bool typedInside(QObject *watched) const;

    QPointer<QWidget> m_root;
    ScanKeyRun m_keys;
};
