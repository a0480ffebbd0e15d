#pragma once

// Between the application's records and the tables' row records and
// companions: one reader per table, one writer per record. The writers give
// every member, so storing a record replaces its row whole.

#include "database/age_keys.h"
#include "database/tables.h"
#include "models/clash_provider.h"
#include "models/custom_proxy.h"
#include "models/disabled_rule.h"
#include "models/icon_set.h"
#include "models/profile.h"
#include "models/proxy_group.h"
#include "models/rule.h"
#include "models/script.h"

#include <QCoroTask>

#include <optional>

namespace tovrin {

namespace RawProfilExt {
/// Resolves the age secret key through the store (see AgeKeyStore::read).
QCoro::Task<Profile> toProfile(RawProfile raw, AgeKeyStore *keys);
/// The profile with the key the column holds, unresolved (for rows whose key is
/// the column's text).
[[nodiscard]] Profile toProfileWithKey(const RawProfile &raw, const QString &ageSecretKey);
} // namespace RawProfilExt

namespace RawRuleExt {
[[nodiscard]] Rule toRule(const RawRule &raw);
}
namespace RawProxyGroupExt {
/// Reads the options tolerantly ("proxy group options"); throws when a
/// column value is refused (a type word other than the five).
[[nodiscard]] ProxyGroup toProxyGroup(const RawProxyGroup &raw);
} // namespace RawProxyGroupExt
namespace RawCustomProxyExt {
[[nodiscard]] CustomProxy toCustomProxy(const RawCustomProxy &raw);
}
namespace RawProxyDialerExt {
[[nodiscard]] ProxyDialer toProxyDialer(const RawProxyDialer &raw);
}
namespace RawScriptExt {
[[nodiscard]] Script toScript(const RawScript &raw);
}
namespace RawIconSetExt {
[[nodiscard]] IconSet toIconSet(const RawIconSet &raw);
}
namespace RawClashProviderExt {
[[nodiscard]] ClashProvider toClashProvider(const RawClashProvider &raw);
}

namespace ProfilesCompanionExt {
/// Puts the key into the profile's entry (only when it changed) and leaves
/// the reference in the column.
QCoro::Task<ProfilesCompanion> toCompanion(Profile profile, AgeKeyStore *keys);
/// The companion with the given column value for the key.
[[nodiscard]] ProfilesCompanion toCompanionWithKeyColumn(const Profile &profile, std::optional<QString> keyColumn);
} // namespace ProfilesCompanionExt
namespace RulesCompanionExt {
[[nodiscard]] RulesCompanion toCompanion(const Rule &rule);
}
namespace DisabledRulesCompanionExt {
[[nodiscard]] DisabledRulesCompanion toCompanion(const DisabledRule &rule);
}
namespace ProxyGroupsCompanionExt {
/// Throws ArgumentError for a group without a profile. `order`, when given,
/// takes the place of the group's own order key.
[[nodiscard]] ProxyGroupsCompanion toCompanion(const ProxyGroup &group, const std::optional<QString> &order = {});
/// The definition column of a group: its options without nulls and column keys.
[[nodiscard]] QString definitionText(const ProxyGroup &group);
} // namespace ProxyGroupsCompanionExt
namespace CustomProxiesCompanionExt {
[[nodiscard]] CustomProxiesCompanion toCompanion(const CustomProxy &proxy);
}
namespace ProxyDialersCompanionExt {
[[nodiscard]] ProxyDialersCompanion toCompanion(const ProxyDialer &dialer);
}
namespace ScriptsCompanionExt {
[[nodiscard]] ScriptsCompanion toCompanion(const Script &script);
}
namespace IconSetsCompanionExt {
[[nodiscard]] IconSetsCompanion toCompanion(const IconSet &set);
}
namespace ClashProvidersCompanionExt {
[[nodiscard]] ClashProvidersCompanion toCompanion(const ClashProvider &provider);
}

} // namespace tovrin
