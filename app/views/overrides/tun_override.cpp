/*
 * Defines which TUN settings can be overridden and how each is named, explained, edited and
 * stored. Switches over the key choose a label, a description and a value field, and the fields
 * reach into ProfileTun through getter and setter closures built from member pointers.
 * TunOverrideSpec hands these to the override editor, together with a target that reads the state
 * from the patch and returns a changed copy of it. Lists of integers have a field of their own,
 * which converts between numbers and the texts the editor works on. Fields, keys and the spec
 * itself are built on first use and then shared.
 */
#include "views/overrides/tun_override.h"

#include <limits>

namespace tovrin {

namespace {

using TunKey = TunOverrideKey;

// 4294967295 does not fit a signed 32-bit integer, which is why bounds and list entries are 64-bit
// throughout.
constexpr std::int64_t uidMax = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t portMax = 65535;

// The closure keeps the pointer and not the characters, so pass only text that outlives it, such
// as a string literal.
L10nText tunLiteral(const char *text)
{
    return [text](const AppLocalizations &) { return QString::fromUtf8(text); };
}

// The getter runs each time the text is asked for, so the result follows the localizations passed
// in and not those present when the closure was made.
L10nText tunMessage(QString (AppLocalizations::*getter)() const)
{
    return [getter](const AppLocalizations &l10n) { return (l10n.*getter)(); };
}

/// One field of `ProfileTun`.
template <typename V> struct TunMember {
    // Getter and setter both come from this one pointer, so a field cannot read one member and
    // write another.
    V ProfileTun::*member;
    [[nodiscard]] std::function<V(const ProfileTun &)> getter() const
    {
        // The init capture copies the member pointer instead of capturing this. Callers pass
        // short-lived TunMember values, and the closure must go on working after they are gone.
        return [member = member](const ProfileTun &tun) { return tun.*member; };
    }
    [[nodiscard]] std::function<ProfileTun(const ProfileTun &, const V &)> setter() const
    {
        // The tun passed in stays as it was; the change is made on a copy that is returned.
        return [member = member](const ProfileTun &tun, const V &value) {
            ProfileTun next = tun;
            next.*member = value;
            return next;
        };
    }
};

std::shared_ptr<const OverrideField<ProfileTun>> tunToggle(TunMember<bool> access)
{
    return std::make_shared<ToggleOverrideField<ProfileTun>>(access.getter(), access.setter());
}

std::shared_ptr<const OverrideField<ProfileTun>> tunList(
    TunMember<QStringList> access, int maxLength, OverrideTextValidator validator = nullptr)
{
    return std::make_shared<ListOverrideField<ProfileTun>>(
        access.getter(), access.setter(), maxLength, std::move(validator));
}

std::shared_ptr<const OverrideField<ProfileTun>> tunNumber(
    TunMember<std::int64_t> access, std::int64_t min, std::int64_t max)
{
    return std::make_shared<NumberOverrideField<ProfileTun>>(access.getter(), access.setter(), min, max);
}

std::shared_ptr<const OverrideField<ProfileTun>> tunNumbers(
    TunMember<QList<std::int64_t>> access, TunKey key, std::int64_t max, std::int64_t min)
{
    // The bounds go in as maximum first, then minimum, the reverse of tunNumber. Both have the
    // same type, so a swap would still compile. The label is looked up by key on each call, which
    // keeps it in the current language.
    return numbersField(
        access.getter(), access.setter(), [key](const AppLocalizations &l10n) { return label(key, l10n); }, max, min);
}

OverrideTextValidator tunCidrCheck()
{
    return [](const QString &entry, const AppLocalizations &l10n) { return validateCidr(entry, l10n); };
}

// Ties each key to its member, its kind of editor and its limits. The two route lists check their
// entries as CIDR, while the other text lists pass no validator and are limited by length alone.
std::shared_ptr<const OverrideField<ProfileTun>> makeTunField(TunKey key)
{
    switch (key) {
    case TunKey::mtu:
        return tunNumber({&ProfileTun::mtu}, 1280, 65535);
    case TunKey::congestionController:
        // The choices are plain strings already, so the mapping function returns each one
        // unchanged.
        return std::make_shared<OptionsOverrideField<ProfileTun, QString>>(
            TunMember<QString>{&ProfileTun::congestionController}.getter(),
            TunMember<QString>{&ProfileTun::congestionController}.setter(),
            QList<QString>{
                QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"), QStringLiteral("bbr3")},
            [](const QString &choice) { return choice; });
    case TunKey::strictRoute:
        return tunToggle({&ProfileTun::strictRoute});
    case TunKey::routeAddress:
        return tunList({&ProfileTun::routeAddress}, 64, tunCidrCheck());
    case TunKey::routeExcludeAddress:
        return tunList({&ProfileTun::routeExcludeAddress}, 64, tunCidrCheck());
    case TunKey::dnsHijack:
        return tunList({&ProfileTun::dnsHijack}, 255);
    case TunKey::udpTimeout:
        return tunNumber({&ProfileTun::udpTimeout}, 1, std::numeric_limits<std::int32_t>::max());
    case TunKey::disableIcmpForwarding:
        return tunToggle({&ProfileTun::disableIcmpForwarding});
    case TunKey::gso:
        return tunToggle({&ProfileTun::gso});
    case TunKey::includeInterface:
        return tunList({&ProfileTun::includeInterface}, 64);
    case TunKey::excludeInterface:
        return tunList({&ProfileTun::excludeInterface}, 64);
    case TunKey::includeUid:
        // User ids start at 0, while the port lists below start at 1, so an entry of 0 is within
        // range here but not there.
        return tunNumbers({&ProfileTun::includeUid}, key, uidMax, 0);
    case TunKey::excludeUid:
        return tunNumbers({&ProfileTun::excludeUid}, key, uidMax, 0);
    case TunKey::excludeSrcPort:
        return tunNumbers({&ProfileTun::excludeSrcPort}, key, portMax, 1);
    case TunKey::excludeDstPort:
        return tunNumbers({&ProfileTun::excludeDstPort}, key, portMax, 1);
    }
    // Reached only by a value outside the handled keys. Leaving out a default label lets compiler
    // switch warnings point at a new key that has no field yet.
    return nullptr;
}

L10nText tunLabelText(TunKey key)
{
    switch (key) {
    case TunKey::mtu:
        return tunLiteral("MTU");
    case TunKey::congestionController:
        return tunMessage(&AppLocalizations::congestionController);
    case TunKey::strictRoute:
        return tunMessage(&AppLocalizations::strictRoute);
    case TunKey::routeAddress:
        return tunMessage(&AppLocalizations::routeAddress);
    case TunKey::routeExcludeAddress:
        return tunMessage(&AppLocalizations::routeExcludeAddress);
    case TunKey::dnsHijack:
        return tunMessage(&AppLocalizations::dnsHijacking);
    case TunKey::udpTimeout:
        return tunMessage(&AppLocalizations::udpTimeout);
    case TunKey::disableIcmpForwarding:
        return tunMessage(&AppLocalizations::disableIcmpForwarding);
    case TunKey::gso:
        return tunLiteral("GSO");
    case TunKey::includeInterface:
        return tunMessage(&AppLocalizations::includeInterface);
    case TunKey::excludeInterface:
        return tunMessage(&AppLocalizations::excludeInterface);
    case TunKey::includeUid:
        return tunMessage(&AppLocalizations::includeUid);
    case TunKey::excludeUid:
        return tunMessage(&AppLocalizations::excludeUid);
    case TunKey::excludeSrcPort:
        return tunMessage(&AppLocalizations::excludeSrcPort);
    case TunKey::excludeDstPort:
        return tunMessage(&AppLocalizations::excludeDstPort);
    }
    // An empty literal instead of an empty function, because label() calls the result without
    // testing it.
    return tunLiteral("");
}

} // namespace

QString label(TunOverrideKey key, const AppLocalizations &l10n)
{
    return tunLabelText(key)(l10n);
}

std::optional<L10nText> description(TunOverrideKey key)
{
    switch (key) {
    case TunKey::congestionController:
        return tunMessage(&AppLocalizations::congestionControllerDesc);
    case TunKey::strictRoute:
        return tunMessage(&AppLocalizations::strictRouteDesc);
    case TunKey::dnsHijack:
        return tunMessage(&AppLocalizations::dnsHijackDesc);
    case TunKey::udpTimeout:
        return tunMessage(&AppLocalizations::udpTimeoutDesc);
    case TunKey::disableIcmpForwarding:
        return tunMessage(&AppLocalizations::disableIcmpForwardingDesc);
    case TunKey::includeInterface:
        return tunMessage(&AppLocalizations::includeInterfaceDesc);
    case TunKey::excludeInterface:
        return tunMessage(&AppLocalizations::excludeInterfaceDesc);
    case TunKey::includeUid:
        return tunMessage(&AppLocalizations::includeUidDesc);
    case TunKey::excludeUid:
        return tunMessage(&AppLocalizations::excludeUidDesc);
    case TunKey::excludeSrcPort:
        return tunMessage(&AppLocalizations::excludeSrcPortDesc);
    case TunKey::excludeDstPort:
        return tunMessage(&AppLocalizations::excludeDstPortDesc);
    // Keys without an explanation are listed by name, so that a new key is not silently taken for
    // one of them.
    case TunKey::mtu:
    case TunKey::routeAddress:
    case TunKey::routeExcludeAddress:
    case TunKey::gso:
        return std::nullopt;
    }
    return std::nullopt;
}

bool isRead(TunOverrideKey key)
{
    switch (key) {
    case TunKey::strictRoute:
    case TunKey::gso:
    case TunKey::includeInterface:
    case TunKey::excludeInterface:
    case TunKey::includeUid:
    case TunKey::excludeUid:
    case TunKey::excludeSrcPort:
    case TunKey::excludeDstPort:
        return false;
    // A key is offered unless it is listed above, so a newly added enumerator shows up in the
    // section by default.
    default:
        return true;
    }
}

const QList<TunOverrideKey> &tunOverrideKeys()
{
    // Filled on the first call and kept for the life of the program, so the returned reference
    // stays valid and the order is that of enumValues.
    static const QList<TunOverrideKey> keys = [] {
        QList<TunOverrideKey> offered;
        for (TunKey key : enumValues<TunKey>()) {
            if (isRead(key)) {
                offered.append(key);
            }
        }
        return offered;
    }();
    return keys;
}

TunOverrideState patchTun(const PatchClashConfig &patch)
{
    // The order of the braces matters: the selected keys come first, then the model that holds
    // their values.
    return {patch.tunOverrideKeys, patch.tunOverride};
}

PatchClashConfig setPatchTun(const PatchClashConfig &patch, const TunOverrideState &state)
{
    // Starting from a full copy is what preserves the patch's other fields; only the model and its
    // key set are replaced.
    PatchClashConfig next = patch;
    next.tunOverride = state.model;
    next.tunOverrideKeys = state.keys;
    return next;
}

QString patchTunDescription(const AppLocalizations &l10n)
{
    return l10n.tunOverrideDesc();
}

int numbersEntryLength(std::int64_t max)
{
    // 65535 gives 5 and 4294967295 gives 10. Only the maximum is measured, so the minimum must not
    // need more characters than it does.
    return static_cast<int>(QString::number(max).size());
}

// Within the initialisers, the names in parentheses are the parameters and not the members of the
// same name, so maxLength is computed from the argument.
NumbersOverrideField::NumbersOverrideField(
    Getter getter, Setter setter, L10nText title, std::int64_t max, std::int64_t min)
    : ValueOverrideField(std::move(getter), std::move(setter))
    , title(std::move(title))
    , max(max)
    , min(min)
    , maxLength(numbersEntryLength(max))
{
}

std::optional<QString> NumbersOverrideField::check(const QString &entry) const
{
    return validateIntegerEntry(entry, title, min, max);
}

// Two titles are in play: rowTitle is what the row displays, while the title member names the
// value in check messages. The new row is a child of parent, which then owns it.
OverrideRow *NumbersOverrideField::build(
    ProviderContainer &container, const OverrideModel<ProfileTun> &model, L10nText rowTitle, QObject *parent) const
{
    auto *row = new OverrideRow(OverrideRow::List, std::move(rowTitle), parent);
    row->setMaxLength(maxLength);
    // Label and bounds are copied into locals so that the closures below hold their own values and
    // do not depend on this field staying alive.
    const L10nText label = title;
    const std::int64_t low = min;
    const std::int64_t high = max;
    row->setValidator([label, low, high](const QString &entry, const AppLocalizations &) {
        return validateIntegerEntry(entry, label, low, high);
    });
    // The editor edits texts; the list is converted only when every entry
    // passes, so a refused entry never reaches the stored list.
    const SettingWriter<QList<std::int64_t>> write = model.modelWriter<QList<std::int64_t>>(setter);
    SettingWriter<QStringList> convert
        = [write, label, low, high](ProviderContainer &target, const QStringList &entries) {
              QList<std::int64_t> numbers;
              numbers.reserve(entries.size());
              for (const QString &entry : entries) {
                  // A returned message means the entry was refused. With bounds 1 to 65535 and the
                  // entries "80" and "x", 80 is already collected when "x" fails, and leaving here
                  // drops it without a write.
                  if (validateIntegerEntry(entry, label, low, high)) {
                      return;
                  }
                  // The dereference relies on the check just above having passed, so the two must
                  // stay in this order.
                  numbers.append(*parseOverrideNumber(entry));
              }
              write(target, numbers);
          };
    const Getter read = getter;
    // The reverse of convert: stored numbers 0 and 1000 are shown as the texts "0" and "1000".
    row->setBinding(SettingBinding::create(container, model.selectModel<QStringList>([read](const ProfileTun &tun) {
        QStringList texts;
        for (const std::int64_t number : read(tun)) {
            texts.append(QString::number(number));
        }
        return texts;
    }),
        convert, row));
    return row;
}

std::shared_ptr<const NumbersOverrideField> numbersField(NumbersOverrideField::Getter getter,
    NumbersOverrideField::Setter setter, L10nText title, std::int64_t max, std::int64_t min)
{
    return std::make_shared<NumbersOverrideField>(std::move(getter), std::move(setter), std::move(title), max, min);
}

const OverrideTarget<TunOverrideKey, ProfileTun> &TunOverrideSpec::target() const
{
    // One target serves all calls; it holds the functions that read the state, write it back and
    // describe it.
    static const PatchOverrideTarget<TunOverrideKey, ProfileTun> tunTarget(patchTun, setPatchTun, patchTunDescription);
    return tunTarget;
}

const QList<TunOverrideKey> &TunOverrideSpec::offeredKeys() const
{
    return tunOverrideKeys();
}

const ProfileTun &TunOverrideSpec::defaults() const
{
    static const ProfileTun defaultTun;
    return defaultTun;
}

std::shared_ptr<const OverrideField<ProfileTun>> TunOverrideSpec::fieldOf(TunOverrideKey key) const
{
    // Made once per key: the fields hold nothing but their functions.
    static const QList<std::shared_ptr<const OverrideField<ProfileTun>>> fields = [] {
        QList<std::shared_ptr<const OverrideField<ProfileTun>>> made;
        // One entry is appended per enumerator, even if it is null, because the lookup below goes
        // by position. Skipping a key would shift all later fields onto the wrong keys.
        for (TunKey each : enumValues<TunKey>()) {
            made.append(makeTunField(each));
        }
        return made;
    }();
    return fields.at(enumIndex(key));
}

QString TunOverrideSpec::labelOf(TunOverrideKey key, const AppLocalizations &l10n) const
{
    return label(key, l10n);
}

// The key is ignored, which puts all keys into a single section.
QString TunOverrideSpec::sectionOf(TunOverrideKey, const AppLocalizations &l10n) const
{
    return l10n.options();
}

std::optional<L10nText> TunOverrideSpec::descriptionOf(TunOverrideKey key) const
{
    return description(key);
}

const TunOverrideSpec &appTunOverrideSpec()
{
    static const TunOverrideSpec overrides;
    return overrides;
}

} // namespace tovrin
