#pragma once

// @brief The network page's rows: one binding per edited field (the system
// proxy and its bypass list from the network section; TUN, its stack, the
// outbound interface and TCP keep-alive from the app-wide patch), the
// keep-alive number rows, and the TUN section's rows over the TUN override
// set. A TUN write builds a new `Tun` that keeps every other field.

#include "enum/enum.h"
#include "l10n/app_localizations.h"
#include "models/patch_clash_config.h"
#include "state/provider_container.h"
#include "views/overrides/override_editor_state.h"
#include "views/settings_rows/setting_binding.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovrin {

/// The longest bypass domain and interface name.
inline constexpr int kBypassDomainMaxLength = 512;
inline constexpr int kInterfaceNameMaxLength = 64;

/// The patch with a new `Tun` whose `enable` is `enable`.
[[nodiscard]] PatchClashConfig withTunEnable(const PatchClashConfig &patch, bool enable);
/// The patch with a new `Tun` whose `stack` is `stack`.
[[nodiscard]] PatchClashConfig withTunStack(const PatchClashConfig &patch, TunStack stack);
/// The patch with the interface name set to `name` trimmed; a name of
/// blanks only is refused (the patch comes back as it was), since the row
/// does not allow an empty name.
[[nodiscard]] PatchClashConfig withInterfaceName(const PatchClashConfig &patch, const QString &name);

/// The interface name row's check: `emptyTip` with the row's title for a
/// name that is empty once trimmed.
[[nodiscard]] std::optional<QString> validateInterfaceName(const QString &name, const AppLocalizations &l10n);

/// @brief `_NumberItem`: a whole number of seconds of the patch, shown
/// through `secondsCount` and edited in the input dialog with the
/// "seconds" suffix, ten characters, and the default patch's value as the
/// reset value.
class NumberItemState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the network page's state")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    /// "1 second", "15 seconds".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    /// The stored value in decimal: the dialog's initial text.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString resetValue READ resetValue CONSTANT)
    Q_PROPERTY(QString suffix READ suffix NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    using Getter = std::function<std::int64_t(const PatchClashConfig &)>;
    using Setter = std::function<PatchClashConfig(const PatchClashConfig &, std::int64_t)>;
    using Title = std::function<QString(const AppLocalizations &)>;

    static constexpr int kMaxLength = 10;

    NumberItemState(ProviderContainer &container, Title title, Getter getter, Setter setter, std::int64_t min,
        std::int64_t max, QObject *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString text() const { return QString::number(value_); }
    [[nodiscard]] QString resetValue() const;
    [[nodiscard]] QString suffix() const;
    [[nodiscard]] int maxLength() const { return kMaxLength; }
    [[nodiscard]] std::int64_t value() const { return value_; }

    /// The dialog's check of each edit: a message, or none when valid.
    [[nodiscard]] std::optional<QString> check(const QString &text) const;
    /// For the dialog: the message, or null.
    Q_INVOKABLE QVariant validate(const QString &text) const;
    /// The dialog's answer: a valid text is stored as its integer; no
    /// answer, or one that fails the check, writes nothing.
    Q_INVOKABLE void submit(const QVariant &result);

signals:
    void changed();

private:
    ProviderContainer &container_;
    Title title_;
    Getter getter_;
    Setter setter_;
    std::int64_t min_;
    std::int64_t max_;
    std::int64_t value_ = 0;
    ProviderSubscription subscription_;
};

/// @brief The network page as QML sees it: every row's binding, the two
/// keep-alive rows, the options of the choice rows, and whether the
/// outbound interface is custom (the only thing the options section
/// watches).
class NetworkViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovrin::SettingBinding *systemProxy READ systemProxy NOTIFY ready)
    Q_PROPERTY(tovrin::SettingBinding *bypassDomain READ bypassDomain NOTIFY ready)
    Q_PROPERTY(tovrin::SettingBinding *tun READ tun NOTIFY ready)
    Q_PROPERTY(tovrin::SettingBinding *autoSetSystemDns READ autoSetSystemDns NOTIFY ready)
    Q_PROPERTY(tovrin::SettingBinding *tunStack READ tunStack NOTIFY ready)
    Q_PROPERTY(tovrin::SettingBinding *interfaceNameMode READ interfaceNameMode NOTIFY ready)
    Q_PROPERTY(tovrin::SettingBinding *interfaceName READ interfaceName NOTIFY ready)
    Q_PROPERTY(tovrin::SettingBinding *disableKeepAlive READ disableKeepAlive NOTIFY ready)
    Q_PROPERTY(tovrin::NumberItemState *keepAliveIdle READ keepAliveIdle NOTIFY ready)
    Q_PROPERTY(tovrin::NumberItemState *keepAliveInterval READ keepAliveInterval NOTIFY ready)
    Q_PROPERTY(bool customInterface READ customInterface NOTIFY customInterfaceChanged)
    /// The options section's footer: `tunDesc`, and `interfaceNameDesc`
    /// while the outbound interface is custom.
    Q_PROPERTY(QString optionsFooter READ optionsFooter NOTIFY customInterfaceChanged)
    Q_PROPERTY(QVariantList stackOptions READ stackOptions CONSTANT)
    Q_PROPERTY(QVariantList interfaceNameModeOptions READ interfaceNameModeOptions CONSTANT)
    Q_PROPERTY(int bypassDomainMaxLength READ bypassDomainMaxLength CONSTANT)
    Q_PROPERTY(int interfaceNameMaxLength READ interfaceNameMaxLength CONSTANT)

public:
    explicit NetworkViewState(QObject *parent = nullptr);
    ~NetworkViewState() override;

    void classBegin() override { }
    void componentComplete() override;
    /// For C++ users.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] SettingBinding *systemProxy() const { return systemProxy_; }
    [[nodiscard]] SettingBinding *bypassDomain() const { return bypassDomain_; }
    [[nodiscard]] SettingBinding *tun() const { return tun_; }
    [[nodiscard]] SettingBinding *autoSetSystemDns() const { return autoSetSystemDns_; }
    [[nodiscard]] SettingBinding *tunStack() const { return tunStack_; }
    [[nodiscard]] SettingBinding *interfaceNameMode() const { return interfaceNameMode_; }
    [[nodiscard]] SettingBinding *interfaceName() const { return interfaceName_; }
    [[nodiscard]] SettingBinding *disableKeepAlive() const { return disableKeepAlive_; }
    [[nodiscard]] NumberItemState *keepAliveIdle() const { return keepAliveIdle_; }
    [[nodiscard]] NumberItemState *keepAliveInterval() const { return keepAliveInterval_; }
    [[nodiscard]] bool customInterface() const { return customInterface_; }
    [[nodiscard]] QString optionsFooter() const;
    [[nodiscard]] QVariantList stackOptions() const;
    [[nodiscard]] QVariantList interfaceNameModeOptions() const;
    [[nodiscard]] int bypassDomainMaxLength() const { return kBypassDomainMaxLength; }
    [[nodiscard]] int interfaceNameMaxLength() const { return kInterfaceNameMaxLength; }

    /// A stack's name ("gvisor", "mips").
    Q_INVOKABLE QString stackText(const QVariant &stack) const;
    /// "Clear", "Follow config", "Custom".
    Q_INVOKABLE QString interfaceNameModeText(const QVariant &mode) const;
    /// The interface name row's check: the message, or null.
    Q_INVOKABLE QVariant validateInterfaceName(const QString &name) const;

signals:
    void ready();
    void customInterfaceChanged();

private:
    void build();
    void clear();

    ProviderContainer *container_ = nullptr;
    QPointer<SettingBinding> systemProxy_;
    QPointer<SettingBinding> bypassDomain_;
    QPointer<SettingBinding> tun_;
    QPointer<SettingBinding> autoSetSystemDns_;
    QPointer<SettingBinding> tunStack_;
    QPointer<SettingBinding> interfaceNameMode_;
    QPointer<SettingBinding> interfaceName_;
    QPointer<SettingBinding> disableKeepAlive_;
    QPointer<NumberItemState> keepAliveIdle_;
    QPointer<NumberItemState> keepAliveInterval_;
    bool customInterface_ = false;
    ProviderSubscription customSubscription_;
};

/// @brief The TUN section as QML sees it: its entries by value key (the
/// bypass switch "bypassPrivateRoute", one per shown key, "add" while an
/// offered key is left to add), its footer, and the bypass switch's
/// binding. The keys' rows, adding and removing go through `editor`, the
/// TUN override set's editor.
class TunSectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovrin::OverrideEditorState *editor READ editor NOTIFY ready)
    /// [{key: "bypassPrivateRoute"}, {key, id} per shown key, {key: "add"}].
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY entriesChanged)
    Q_PROPERTY(tovrin::SettingBinding *bypassPrivateRoute READ bypassPrivateRoute NOTIFY ready)

public:
    explicit TunSectionState(QObject *parent = nullptr);
    ~TunSectionState() override;

    void classBegin() override { }
    void componentComplete() override;
    /// For C++ users.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] OverrideEditorState *editor() const { return editor_; }
    [[nodiscard]] QVariantList entries() const { return entries_; }
    [[nodiscard]] QString footer() const { return footer_; }
    [[nodiscard]] SettingBinding *bypassPrivateRoute() const { return bypassPrivateRoute_; }

signals:
    void entriesChanged();
    void ready();

private:
    void update();

    ProviderContainer *container_ = nullptr;
    OverrideEditorState *editor_ = nullptr;
    QPointer<SettingBinding> bypassPrivateRoute_;
    QVariantList entries_;
    QString footer_;
};

} // namespace tovrin
