#pragma once
// A failure told to the user in a few words: the technical text of a failed
// request (with its address, method and Qt's wording) becomes a short
// Spanish description. The full text belongs in the log.
#include <QString>

QString shortFailure(const QString &detail);
