#pragma once
// Certification data of the electronic invoice (the provider's legend on
// tickets). A load applies its result only while the generation, token and
// organisation it started with are still current.
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

inline bool hasFEConfig = false;
inline std::optional<qint64> fePACConfigID;
inline std::optional<qint64> feOrgID;
inline std::optional<qint64> fePACID;
inline std::optional<QString> feLegalName;
inline std::optional<QString> fePACTaxID;
inline std::optional<QString> feResolution;
inline std::optional<QDateTime> feResolutionDate;
// Only its changes matter.
inline qint64 feSessionGeneration = 0;

// Advances the generation, then clears every certification value.
void invalidateFESession();

// Never raises; failures are warnings of the in-app log.
QCoro::Task<> loadFESession();

// The configuration row for the organisation (its own before the shared
// organisation 0, lowest id first), or nothing.
std::optional<Json> selectFEConfig(const QList<Json> &rows, qint64 organizationId);

// A reference map's "id", a number truncated, or a decimal text.
std::optional<qint64> feReferenceId(const Json &value);
