#pragma once

#include <QHash>
#include <QString>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

/// @brief Provider identities: what names a piece of state in the container.
///
/// A provider is a process-wide value object (declared as a global) that says
/// how to build one piece of state. The container keeps the state; the
/// provider only names it. Copies of a provider name the same state, and a
/// family member names the same state as every other member made with an
/// equal argument.

namespace tovrin {

/// Keep-alive state lives until the container goes; auto-dispose state goes
/// when its last watcher or listener goes and is built again on the next read.
enum class ProviderLifetime { keepAlive, autoDispose };

/// How a family member prints: "nameProvider(arg)" or "nameProviderarg".
enum class FamilyPrint { parenthesised, appended };

namespace detail {

template <typename T>
concept HasHashMember = requires(const T &value)
{
    {
        value.hash()
        } -> std::convertible_to<std::size_t>;
};

template <typename T>
concept HasStdHash = requires(const T &value)
{
    {
        std::hash<T>{}(value)
        } -> std::convertible_to<std::size_t>;
};

template <typename T>
concept HasToString = requires(const T &value)
{
    {
        value.toString()
        } -> std::convertible_to<QString>;
};

template <typename T> std::size_t argumentHash(const T &value)
{
    if constexpr (HasHashMember<T>) {
        return value.hash();
    } else if constexpr (HasStdHash<T>) {
        return std::hash<T>{}(value);
    } else {
        return static_cast<std::size_t>(qHash(value));
    }
}

template <typename T> QString argumentText(const T &value)
{
    if constexpr (std::is_convertible_v<T, QString>) {
        return QString(value);
    } else if constexpr (HasToString<T>) {
        return value.toString();
    } else if constexpr (std::is_enum_v<T>) {
        return QString::number(static_cast<long long>(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else {
        return QStringLiteral("?");
    }
}

class ElementBase;
class ContainerCore;

} // namespace detail

/// @brief The argument of a family member, with its type erased so that the
/// container can key every member of every family in one map.
class FamilyArgument {
public:
    virtual ~FamilyArgument() = default;
    [[nodiscard]] virtual std::size_t hash() const = 0;
    [[nodiscard]] virtual bool equals(const FamilyArgument &other) const = 0;
    [[nodiscard]] virtual QString text() const = 0;
};

template <typename Arg> class TypedFamilyArgument final : public FamilyArgument {
public:
    using TextFunction = QString (*)(const Arg &);

    TypedFamilyArgument(Arg value, TextFunction text)
        : value_(std::move(value))
        , text_(text)
        , hash_(detail::argumentHash(value_))
    {
    }

    [[nodiscard]] const Arg &value() const { return value_; }
    [[nodiscard]] std::size_t hash() const override { return hash_; }
    [[nodiscard]] bool equals(const FamilyArgument &other) const override
    {
        // One family has one argument type, so a failed cast means "another family".
        const auto *typed = dynamic_cast<const TypedFamilyArgument<Arg> *>(&other);
        return typed != nullptr && typed->value_ == value_;
    }
    [[nodiscard]] QString text() const override { return text_(value_); }

private:
    Arg value_;
    TextFunction text_;
    std::size_t hash_;
};

/// What one provider (or one family) is: its name, lifetime and print form.
/// Shared by every copy, so a copied provider still names the same state.
struct ProviderIdentity {
    QString name;
    ProviderLifetime lifetime = ProviderLifetime::keepAlive;
    FamilyPrint print = FamilyPrint::parenthesised;
};

/// @brief The key under which the container keeps a provider's state.
class ProviderKey {
public:
    ProviderKey() = default;
    ProviderKey(std::shared_ptr<const ProviderIdentity> identity, std::shared_ptr<const FamilyArgument> argument)
        : identity_(std::move(identity))
        , argument_(std::move(argument))
    {
    }

    [[nodiscard]] const ProviderIdentity &identity() const { return *identity_; }
    [[nodiscard]] const FamilyArgument *argument() const { return argument_.get(); }
    [[nodiscard]] bool isFamilyMember() const { return argument_ != nullptr; }

    /// A member hashes as its argument; a plain provider as its identity.
    [[nodiscard]] std::size_t hash() const
    {
        return argument_ ? argument_->hash() : std::hash<const void *>{}(identity_.get());
    }

    [[nodiscard]] QString toString() const
    {
        if (!argument_) {
            return identity_->name;
        }
        if (identity_->print == FamilyPrint::appended) {
            return identity_->name + argument_->text();
        }
        return identity_->name + QLatin1Char('(') + argument_->text() + QLatin1Char(')');
    }

    bool operator==(const ProviderKey &other) const
    {
        if (identity_ != other.identity_) {
            return false;
        }
        if (!argument_ || !other.argument_) {
            return argument_ == other.argument_;
        }
        return argument_ == other.argument_ || argument_->equals(*other.argument_);
    }

private:
    std::shared_ptr<const ProviderIdentity> identity_;
    std::shared_ptr<const FamilyArgument> argument_;
};

struct ProviderKeyHash {
    std::size_t operator()(const ProviderKey &key) const
    {
        // Members of different families may share argument hashes; mixing in
        // the identity keeps them in different buckets.
        return key.hash() ^ (std::hash<const void *>{}(&key.identity()) * 0x9e3779b97f4a7c15ULL);
    }
};

/// @brief A build override: the provider keeps its class and methods, only its
/// build step gives this seed instead. The seed is captured once, so a
/// provider that is built again starts from the same value.
class BuildOverride {
public:
    BuildOverride(ProviderKey key, std::shared_ptr<const void> seed)
        : key_(std::move(key))
        , seed_(std::move(seed))
    {
    }
    [[nodiscard]] const ProviderKey &key() const { return key_; }
    [[nodiscard]] const void *seed() const { return seed_.get(); }
    [[nodiscard]] const std::shared_ptr<const void> &seedHolder() const { return seed_; }

private:
    ProviderKey key_;
    std::shared_ptr<const void> seed_;
};

/// @brief What every provider, family member or not, has in common.
class ProviderBase {
public:
    virtual ~ProviderBase() = default;

    [[nodiscard]] const ProviderKey &key() const { return key_; }
    [[nodiscard]] const QString &name() const { return key_.identity().name; }
    [[nodiscard]] ProviderLifetime lifetime() const { return key_.identity().lifetime; }
    [[nodiscard]] bool isAutoDispose() const { return lifetime() == ProviderLifetime::autoDispose; }
    [[nodiscard]] QString toString() const { return key_.toString(); }
    [[nodiscard]] std::size_t hash() const { return key_.hash(); }

    bool operator==(const ProviderBase &other) const { return key_ == other.key_; }

    /// Makes the container's element for this provider; `seed` is the
    /// override's value (of this provider's seed type) or null.
    [[nodiscard]] virtual std::unique_ptr<detail::ElementBase> createElement(
        detail::ContainerCore &core, const void *seed) const = 0;

protected:
    explicit ProviderBase(ProviderKey key)
        : key_(std::move(key))
    {
    }

    static ProviderKey newKey(QString name, ProviderLifetime lifetime)
    {
        return ProviderKey(
            std::make_shared<const ProviderIdentity>(ProviderIdentity{std::move(name), lifetime}), nullptr);
    }

private:
    ProviderKey key_;
};

} // namespace tovrin
