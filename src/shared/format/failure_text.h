#pragma once
// A failure told to the user in a few words: the technical text of a failed
// request (with its address, method and Qt's wording) becomes a short
// description in the interface's language. A cause it does not know stays
// in its own words, without the address. The full text belongs in the log.
#include <QString>

QString shortFailure(const QString &detail);
