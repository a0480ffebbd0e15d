#pragma once

// The live lists of the configuration scripts and the downloaded icon sets.

#include "database/optimistic_writes.h"
#include "models/icon_set.h"
#include "models/script.h"

namespace tovrin {

/// @brief The configuration scripts, in their stored order.
class Scripts final : public OptimisticMixin<Script> {
public:
    QCoro::Task<QList<Script>> build() override;
    /// Insert or replace by id; a new script goes at the end.
    void put(const Script &script);

private:
    Database *database_ = nullptr;
};

/// @brief The downloaded icon sets.
class IconSets final : public OptimisticMixin<IconSet> {
public:
    QCoro::Task<QList<IconSet>> build() override;
    /// Insert or replace by id; a new set goes at the end.
    void put(const IconSet &set);

private:
    Database *database_ = nullptr;
};

extern const NotifierProvider<Scripts> scriptsProvider;
extern const NotifierProvider<IconSets> iconSetsProvider;

} // namespace tovrin
