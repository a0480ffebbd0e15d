/*
 * Turns the network settings into rows QML can show and edit. Each row reads one field through a
 * provider selection and writes by copying the current settings, changing that field and handing
 * the copy back to the notifier. NetworkViewState builds its rows when it gets a container, from
 * C++ or from the QML engine once the component is complete, and deletes them before it takes
 * another. NumberItemState keeps the last seen number and stores an entry only after its check
 * passes. TunSectionState merges the bypass switch with the override editor's sections into one
 * list and one footer, rebuilt on editor and locale signals.
 */
#include "views/network/network_rows.h"

#include "l10n/locale_notifier.h"
#include "providers/config.h"
#include "state/provider_scope.h"
#include "views/overrides/override_checks.h"
#include "views/overrides/tun_override.h"

#include <QQmlEngine>

#include <limits>
#include <utility>

namespace tovrin {

namespace {

// The highest keep-alive value is 4294967295: ten digits, so it just fits the ten characters a
// number row allows. It is held as a 64-bit signed value because the rows compute in that type.
constexpr std::int64_t keepAliveMax = std::numeric_limits<std::uint32_t>::max();

/// A binding over one value the patch gives through `select`, written
/// through `tunWriter(apply)`.
template <typename V>
SettingBinding *patchBinding(ProviderContainer &container, std::function<V(const PatchClashConfig &)> select,
    std::function<PatchClashConfig(const PatchClashConfig &, const V &)> apply, QObject *parent)
{
    // Callers spell out V, as in patchBinding<bool>, because the compiler can't deduce it from a
    // lambda passed as a std::function.
    return SettingBinding::create(
        container, patchClashConfigProvider.select(std::move(select)), tunWriter<V>(std::move(apply)), parent);
}

// The rows are deleted by hand when the container changes, so QML's garbage collector must not own
// them too. Null is accepted and ignored.
void keepFromQml(QObject *object)
{
    if (object != nullptr) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    }
}

} // namespace

// Copies the whole patch first, so every other field, inside `tun` as well as outside it, keeps
// its value and the caller's patch stays untouched.
PatchClashConfig withTunEnable(const PatchClashConfig &patch, bool enable)
{
    PatchClashConfig next = patch;
    next.tun.enable = enable;
    return next;
}

PatchClashConfig withTunStack(const PatchClashConfig &patch, TunStack stack)
{
    PatchClashConfig next = patch;
    next.tun.stack = stack;
    return next;
}

// For example, "  eth0 " is stored as "eth0", while "   " trims to nothing and returns the patch
// unchanged, so the earlier name survives.
PatchClashConfig withInterfaceName(const PatchClashConfig &patch, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return patch;
    }
    PatchClashConfig next = patch;
    next.interfaceName = trimmed;
    return next;
}

std::optional<QString> validateInterfaceName(const QString &name, const AppLocalizations &l10n)
{
    // Blanks alone would be stored as an empty name, which the row refuses.
    if (name.trimmed().isEmpty()) {
        return l10n.emptyTip(l10n.interfaceName());
    }
    return std::nullopt;
}

// `subscription_` is declared last and so destroyed first: its callback captures `this` and uses
// `value_`, which must still exist while the callback can run.
NumberItemState::NumberItemState(ProviderContainer &container, Title title, Getter getter, Setter setter,
    std::int64_t min, std::int64_t max, QObject *parent)
    : QObject(parent)
    , container_(container)
    , title_(std::move(title))
    , getter_(std::move(getter))
    , setter_(std::move(setter))
    , min_(min)
    , max_(max)
{
    // The title, subtitle and suffix are looked up in the current locale on each read, so a newly
    // loaded locale only has to announce a change for QML to read them again.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &NumberItemState::changed);
    ListenOptions options;
    // Delivers the stored number straight away; otherwise `value_` would stay at 0 until the
    // setting next changed.
    options.fireImmediately = true;
    subscription_ = container.listen(
        patchClashConfigProvider.select(getter_),
        [this](const std::int64_t &value) {
            // Starting from 0, a stored 0 emits nothing, while a stored 15 updates the value and
            // emits once.
            if (value_ != value) {
                value_ = value;
                emit changed();
            }
        },
        options);
}

QString NumberItemState::title() const
{
    return title_(currentAppLocalizations());
}

QString NumberItemState::subtitle() const
{
    return currentAppLocalizations().secondsCount(value_);
}

// Runs the row's own getter on a default-built patch, so the reset value follows the model's
// defaults and does not depend on what is stored.
QString NumberItemState::resetValue() const
{
    return QString::number(getter_(PatchClashConfig{}));
}

QString NumberItemState::suffix() const
{
    return currentAppLocalizations().seconds();
}

std::optional<QString> NumberItemState::check(const QString &text) const
{
    return validateIntegerEntry(text, title_, min_, max_);
}

QVariant NumberItemState::validate(const QString &text) const
{
    const std::optional<QString> message = check(text);
    return message ? QVariant(*message) : QVariant();
}

void NumberItemState::submit(const QVariant &result)
{
    // A dialog closed without an answer arrives here as an invalid or null variant.
    if (!result.isValid() || result.isNull()) {
        return;
    }
    const QString text = result.toString();
    // The reset value and a submitted text both pass the check; anything
    // else handed over is not stored.
    if (check(text)) {
        return;
    }
    // The dereference relies on the check above having accepted this text; keep the two in this
    // order.
    const std::int64_t value = *parseOverrideNumber(text);
    // The setter works on the patch the notifier passes in, not on one remembered by the row, so
    // changes made to other fields meanwhile are kept.
    container_.notifier(patchClashConfigProvider).update([this, value](const PatchClashConfig &patch) {
        return setter_(patch, value);
    });
}

NetworkViewState::NetworkViewState(QObject *parent)
    : QObject(parent)
{
    // Reuses the custom-interface signal because `optionsFooter` is notified by it and its text
    // depends on the locale.
    connect(
        &LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &NetworkViewState::customInterfaceChanged);
}

// Deletes the rows while this object's members still exist; QObject would delete its children only
// after those members are gone.
NetworkViewState::~NetworkViewState()
{
    clear();
}

void NetworkViewState::componentComplete()
{
    // A container set from C++ beforehand takes precedence over the engine's. An object with no
    // QML engine stays without rows.
    if (container_ == nullptr) {
        if (QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

void NetworkViewState::setContainer(ProviderContainer *container)
{
    // Setting the same container again keeps the existing rows, so QML bindings to them stay
    // valid.
    if (container_ == container) {
        return;
    }
    clear();
    container_ = container;
    build();
}

void NetworkViewState::clear()
{
    // Ends the listener before the rows go. The row pointers are QPointers, so each becomes null
    // on deletion and a second call does nothing harmful.
    customSubscription_ = {};
    for (QObject *row : std::initializer_list<QObject *>{systemProxy_, bypassDomain_, tun_, autoSetSystemDns_,
             tunStack_, interfaceNameMode_, interfaceName_, disableKeepAlive_, keepAliveIdle_, keepAliveInterval_}) {
        delete row;
    }
}

void NetworkViewState::build()
{
    if (container_ == nullptr) {
        return;
    }
    ProviderContainer &container = *container_;
    // Rows over NetworkProps go through the network helpers, and rows over PatchClashConfig
    // through `patchBinding` or NumberItemState. A new row must also be added to the lists in
    // `clear()` and at the end of this method.
    systemProxy_ = networkToggle(
        container, [](const NetworkProps &network) { return network.systemProxy; },
        [](const NetworkProps &network, const bool &on) {
            NetworkProps next = network;
            next.systemProxy = on;
            return next;
        },
        this);
    bypassDomain_ = SettingBinding::create(container,
        networkSettingProvider.select([](const NetworkProps &network) { return network.bypassDomain; }),
        networkWriter<QStringList>([](const NetworkProps &network, const QStringList &domains) {
            NetworkProps next = network;
            next.bypassDomain = domains;
            return next;
        }),
        this);
    tun_ = patchBinding<bool>(
        container, [](const PatchClashConfig &patch) { return patch.tun.enable; },
        [](const PatchClashConfig &patch, const bool &enable) { return withTunEnable(patch, enable); }, this);
    autoSetSystemDns_ = networkToggle(
        container, [](const NetworkProps &network) { return network.autoSetSystemDns; },
        [](const NetworkProps &network, const bool &on) {
            NetworkProps next = network;
            next.autoSetSystemDns = on;
            return next;
        },
        this);
    tunStack_ = patchBinding<TunStack>(
        container, [](const PatchClashConfig &patch) { return patch.tun.stack; },
        [](const PatchClashConfig &patch, const TunStack &stack) { return withTunStack(patch, stack); }, this);
    interfaceNameMode_ = patchBinding<InterfaceNameMode>(
        container, [](const PatchClashConfig &patch) { return patch.interfaceNameMode; },
        [](const PatchClashConfig &patch, const InterfaceNameMode &mode) {
            PatchClashConfig next = patch;
            next.interfaceNameMode = mode;
            return next;
        },
        this);
    interfaceName_ = patchBinding<QString>(
        container, [](const PatchClashConfig &patch) { return patch.interfaceName; },
        [](const PatchClashConfig &patch, const QString &name) { return withInterfaceName(patch, name); }, this);
    disableKeepAlive_ = patchBinding<bool>(
        container, [](const PatchClashConfig &patch) { return patch.disableKeepAlive; },
        [](const PatchClashConfig &patch, const bool &disable) {
            PatchClashConfig next = patch;
            next.disableKeepAlive = disable;
            return next;
        },
        this);
    keepAliveIdle_ = new NumberItemState(
        container, [](const AppLocalizations &l10n) { return l10n.keepAliveIdle(); },
        [](const PatchClashConfig &patch) { return patch.keepAliveIdle; },
        [](const PatchClashConfig &patch, std::int64_t seconds) {
            PatchClashConfig next = patch;
            next.keepAliveIdle = seconds;
            return next;
        },
        0, keepAliveMax, this);
    keepAliveInterval_ = new NumberItemState(
        container, [](const AppLocalizations &l10n) { return l10n.keepAliveIntervalDesc(); },
        [](const PatchClashConfig &patch) { return patch.keepAliveInterval; },
        [](const PatchClashConfig &patch, std::int64_t seconds) {
            PatchClashConfig next = patch;
            next.keepAliveInterval = seconds;
            return next;
        },
        0, keepAliveMax, this);
    for (QObject *row : std::initializer_list<QObject *>{systemProxy_, bypassDomain_, tun_, autoSetSystemDns_,
             tunStack_, interfaceNameMode_, interfaceName_, disableKeepAlive_, keepAliveIdle_, keepAliveInterval_}) {
        keepFromQml(row);
    }

    ListenOptions options;
    // The first call comes at once, so `customInterface_` matches the new container before `ready`
    // tells QML to read the rows.
    options.fireImmediately = true;
    customSubscription_ = container.listen(
        patchClashConfigProvider.select(
            [](const PatchClashConfig &patch) { return patch.interfaceNameMode == InterfaceNameMode::custom; }),
        [this](const bool &custom) {
            if (customInterface_ != custom) {
                customInterface_ = custom;
                emit customInterfaceChanged();
            }
        },
        options);
    emit ready();
}

// One line normally, two while the interface mode is custom.
QString NetworkViewState::optionsFooter() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    QStringList lines{l10n.tunDesc()};
    if (customInterface_) {
        lines.append(l10n.interfaceNameDesc());
    }
    return lines.join(u'\n');
}

QVariantList NetworkViewState::stackOptions() const
{
    QVariantList options;
    // QML receives the options in the order written here.
    for (TunStack stack : {TunStack::gvisor, TunStack::system, TunStack::mixed, TunStack::mips}) {
        options.append(SettingVariant<TunStack>::to(stack));
    }
    return options;
}

QVariantList NetworkViewState::interfaceNameModeOptions() const
{
    QVariantList options;
    for (InterfaceNameMode mode : {InterfaceNameMode::clear, InterfaceNameMode::follow, InterfaceNameMode::custom}) {
        options.append(SettingVariant<InterfaceNameMode>::to(mode));
    }
    return options;
}

QString NetworkViewState::stackText(const QVariant &stack) const
{
    // Undoes the conversion made in `stackOptions`; a variant that holds no stack gives an empty
    // text.
    const std::optional<TunStack> typed = SettingVariant<TunStack>::from(stack);
    return typed ? enumName(*typed) : QString();
}

QString NetworkViewState::interfaceNameModeText(const QVariant &mode) const
{
    const std::optional<InterfaceNameMode> typed = SettingVariant<InterfaceNameMode>::from(mode);
    if (!typed) {
        return {};
    }
    const AppLocalizations &l10n = currentAppLocalizations();
    switch (*typed) {
    case InterfaceNameMode::clear:
        return l10n.interfaceNameModeClear();
    case InterfaceNameMode::follow:
        return l10n.interfaceNameModeFollow();
    case InterfaceNameMode::custom:
        return l10n.interfaceNameModeCustom();
    }
    // Reached only by a mode that no case above names.
    return {};
}

QVariant NetworkViewState::validateInterfaceName(const QString &name) const
{
    // The namespace is needed: inside the class the member of the same name hides the free
    // function.
    const std::optional<QString> message = tovrin::validateInterfaceName(name, currentAppLocalizations());
    return message ? QVariant(*message) : QVariant();
}

TunSectionState::TunSectionState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &TunSectionState::update);
}

// Both children are deleted here, ahead of QObject's own child cleanup, which runs once the
// members are already destroyed.
TunSectionState::~TunSectionState()
{
    delete bypassPrivateRoute_;
    delete editor_;
}

void TunSectionState::componentComplete()
{
    if (container_ == nullptr) {
        if (QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

void TunSectionState::setContainer(ProviderContainer *container)
{
    if (container_ == container) {
        return;
    }
    delete bypassPrivateRoute_;
    delete editor_;
    // `editor_` is a plain pointer and must be reset by hand, since `update()` tests it for null;
    // `bypassPrivateRoute_` is a QPointer and clears itself.
    editor_ = nullptr;
    container_ = container;
    if (container_ == nullptr) {
        // With no container the list shrinks to the bypass entry and the footer to its two fixed
        // lines.
        update();
        return;
    }
    editor_ = new OverrideEditorState(*container_, overrideSetBackend(OverrideEditorState::TunSet), this);
    keepFromQml(editor_);
    connect(editor_, &OverrideEditorState::sectionsChanged, this, &TunSectionState::update);
    connect(editor_, &OverrideEditorState::flagsChanged, this, &TunSectionState::update);
    bypassPrivateRoute_ = networkToggle(
        *container_, [](const NetworkProps &network) { return network.bypassPrivateRoute; },
        [](const NetworkProps &network, const bool &bypass) {
            NetworkProps next = network;
            next.bypassPrivateRoute = bypass;
            return next;
        },
        this);
    keepFromQml(bypassPrivateRoute_);
    // Refreshes the entries before `ready`, so a handler of that signal finds the list already
    // built from the new editor.
    update();
    emit ready();
}

// Builds the list and footer afresh each time. A single section with two entries and a footer,
// with a key left to add, gives 1 + 2 + 1 = 4 entries and three footer lines.
void TunSectionState::update()
{
    const AppLocalizations &l10n = currentAppLocalizations();
    QVariantList entries{QVariantMap{{QStringLiteral("key"), QStringLiteral("bypassPrivateRoute")}}};
    QStringList lines{l10n.bypassPrivateRouteDesc(), l10n.tunOverrideDesc()};
    if (editor_ != nullptr) {
        for (const QVariant &section : editor_->sections()) {
            const QVariantMap group = section.toMap();
            // Appending a list adds its elements one by one, so the sections' entries end up flat
            // beside the bypass entry, not nested.
            entries.append(group.value(QStringLiteral("entries")).toList());
            const QString footer = group.value(QStringLiteral("footer")).toString();
            if (!footer.isEmpty()) {
                lines.append(footer);
            }
        }
        if (editor_->canAdd()) {
            entries.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("add")}});
        }
    }
    QString footer = lines.join(u'\n');
    // Several signals lead here, so QML is told only when the list or the footer really differs,
    // which spares it rebuilding rows for nothing.
    if (entries != entries_ || footer != footer_) {
        entries_ = std::move(entries);
        footer_ = std::move(footer);
        emit entriesChanged();
    }
}

} // namespace tovrin
