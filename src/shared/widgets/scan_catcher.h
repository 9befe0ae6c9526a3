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

class QKeyEvent;

class ScanCatcher : public QObject
{
    Q_OBJECT
public:
    // Watches the keys that reach `root` or a widget inside it, from now
    // until `root` goes; a child of `root`.
    explicit ScanCatcher(QWidget *root);
    ~ScanCatcher() override;

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the key was typed into `root` (once: not again as it travels to the parents).
    bool typedInside(QObject *watched) const;

    QPointer<QWidget> m_root;
    ScannerBurst m_burst;
    // The run's times come from the events (the time the key was made) or
    // from the steady clock when the events carry none; never both.
    bool m_eventTimes = false;
};
