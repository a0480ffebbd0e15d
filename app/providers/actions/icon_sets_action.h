#pragma once

#include "models/icon_set.h"
#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief Downloads icon sets again and stores them without losing what the
/// user changed while the download ran.
class IconSetsAction : public Notifier<ActionState> {
public:
    ActionState build() override { return {}; }

    /// Downloads and parses the set's URL, then stores it over the version
    /// stored now: the set is read before and after the download, and a
    /// deletion or a new URL made meanwhile wins (nothing is stored; the
    /// given set, or the stored one, comes back), as does a new name. The
    /// name inside the download is never used. Fails with "Not a valid icon
    /// set" when the download is no icon set; then nothing is stored.
    QCoro::Task<IconSet> sync(IconSet iconSet);

private:
    QCoro::Task<ParsedIconSet> download(QString url);
    /// Every format error becomes a MessageException with `invalidIconSet`.
    static ParsedIconSet parse(const QString &text);
    IconSet put(const IconSet &iconSet);
    /// The live list's entry when the list is loaded, else the stored row.
    QCoro::Task<std::optional<IconSet>> stored(std::int64_t id);

    ActionAlive alive_;
};

/// Kept for the whole run.
extern const NotifierProvider<IconSetsAction> iconSetsActionProvider;

} // namespace tovrin
