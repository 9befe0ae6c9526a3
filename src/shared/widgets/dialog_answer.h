#pragma once
// Waiting for a QDialog from a coroutine. A coroutine that awaits the
// dialog's own `finished` resumes from a queued call addressed to the dialog:
// a dialog that deletes itself on close takes that call along, so the wait
// never ends and nothing typed or picked in it can be read. Here the answer
// travels through an object of its own and the dialog outlives its answer.
#include <QCoro/QCoroTask>

class QDialog;

// Opens `dialog` window-modal and waits until it is done. Gives its result
// code, or QDialog::Rejected when the dialog was deleted first (its window
// went away). The dialog is kept (delete-on-close is switched off): read it,
// then deleteLater() it.
QCoro::Task<int> openAndWaitForAnswer(QDialog *dialog);

// The same wait for a dialog already shown by its caller (for example one
// embedded in the window over a backdrop); `open` also opens it.
QCoro::Task<int> waitForAnswer(QDialog *dialog, bool open = false);
