#pragma once
// The texts a form says of a write that did not end as asked (it may be on
// the server, it waits for an earlier one, a check failed), made once from
// the outcome's text key and what fills it, in the interface's language.
#include "API/catalogue_write.h"

#include <QDateTime>
#include <QString>

// A time a notice names: the terminal's time of day, "HH:mm:ss".
QString noticeTimeText(const QDateTime &at);
// The text of `key` with {time} and {cause} filled.
QString noticeText(const QString &key, const QDateTime &checksAgainAt = {}, const QString &cause = {});
// What a form says of a catalogue write that did not succeed: the result's
// message (one of the fixed server-write texts), unless the form does not
// show those (`showsMessage` false); else the notice; else the text of
// `fallbackKey`.
QString catalogueOutcomeText(const api::CatalogueOutcome &outcome, const QString &fallbackKey,
                             bool showsMessage = true);
