/*
 * Wraps plain service records in copyable gadgets, so that QML can read them without the records
 * knowing of Qt's meta-object system. Data flows one way: a constructor takes the record over, the
 * getters convert its fields when they are read, and no property can be written. Two templates do
 * the shared conversions, optionalValue() for fields that may be missing and valueList() for
 * nested lists. Nested records are wrapped anew at each read, and equality is that of the wrapped
 * records.
 */
#pragma once

// @brief The service's records as the screens read them: one QML value type
// per record, with one property per field and per getter the screens call.
//
// Each holds its record and reads from it, so a screen compares and copies
// them as values. A missing optional field reads as undefined, a 64-bit
// number as a number, a nested record as its own value type and a list of
// records as a list of them.

#include "tovrin/tovrin_models.h"
#include "tovrin/tovrin_remote_config.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

/// An optional field as QML reads it: its value, or undefined.
template <typename T> [[nodiscard]] QVariant optionalValue(const std::optional<T> &value)
{
    // Integers are widened to qint64 so that QVariant holds one type QML knows as a number,
    // whichever integer type the field has; std::int64_t is a different type from qint64 on some
    // platforms. bool is integral as well, so an optional bool would come out as 0 or 1.
    if constexpr (std::is_integral_v<T>) {
        return value ? QVariant::fromValue(static_cast<qint64>(*value)) : QVariant();
    } else {
        // Other types, such as strings, keep their own type. A present but empty string is still a
        // value and not undefined.
        return value ? QVariant::fromValue(*value) : QVariant();
    }
}

/// Records of type R as a list of their value type Q.
template <typename Q, typename R> [[nodiscard]] QVariantList valueList(const QList<R> &records)
{
    // Keeps the order and any duplicates; no records give an empty list, never undefined.
    QVariantList list;
    list.reserve(records.size());
    for (const R &record : records) {
        // The explicit call is needed because Q's constructor is explicit; the record is copied
        // into it.
        list.append(QVariant::fromValue(Q(record)));
    }
    return list;
}

// Sets the pattern the other value types follow: Q_PROPERTY makes a field visible to QML, a getter
// converts it, and the public record stays for C++ callers. A new field needs both the property
// and the getter.
class QmlUserInfo {
    Q_GADGET
    QML_VALUE_TYPE(userInfo)
    Q_PROPERTY(QString email READ email)
    Q_PROPERTY(QVariant createdAt READ createdAt)

public:
    // The meta-type system needs a default constructor to create an empty value before one is
    // assigned.
    QmlUserInfo() = default;
    // Taken by value and moved, so a temporary record is not copied. In the initialiser the outer
    // name is the member and the inner one the parameter that hides it.
    explicit QmlUserInfo(UserInfo record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] QString email() const { return record.email; }
    [[nodiscard]] QVariant createdAt() const { return optionalValue(record.createdAt); }

    UserInfo record;
    // Compares the whole record, including fields without a property, and needs the record type to
    // have its own equality. QVariant uses it when it compares two wrapped values.
    bool operator==(const QmlUserInfo &) const = default;
};

// One entry of a plan's availablePeriods. The price is a plain number here, while the plan's own
// price fields may be undefined.
class QmlPlanPeriod {
    Q_GADGET
    QML_VALUE_TYPE(planPeriod)
    Q_PROPERTY(QString label READ label)
    Q_PROPERTY(QString period READ period)
    Q_PROPERTY(qint64 price READ price)

public:
    QmlPlanPeriod() = default;
    explicit QmlPlanPeriod(PlanPeriod record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] QString label() const { return record.label; }
    [[nodiscard]] QString period() const { return record.period; }
    [[nodiscard]] qint64 price() const { return record.price; }

    PlanPeriod record;
    bool operator==(const QmlPlanPeriod &) const = default;
};

// One entry of a plan's features. The flag tells whether the feature is supported, so an entry in
// the list does not by itself mean that the plan offers it.
class QmlPlanFeature {
    Q_GADGET
    QML_VALUE_TYPE(planFeature)
    Q_PROPERTY(QString feature READ feature)
    Q_PROPERTY(bool support READ support)

public:
    QmlPlanFeature() = default;
    explicit QmlPlanFeature(PlanFeature record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] QString feature() const { return record.feature; }
    [[nodiscard]] bool support() const { return record.support; }

    PlanFeature record;
    bool operator==(const QmlPlanFeature &) const = default;
};

// The widest of the value types, used in the plan list and also nested in a subscription or an
// order. Limits and prices are optional: undefined means that the record has no such figure, while
// a price of 0 reads as 0, so a screen must test for undefined and not for a false value.
class QmlPlanItem {
    Q_GADGET
    QML_VALUE_TYPE(planItem)
    Q_PROPERTY(qint64 id READ id)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(qint64 transferEnable READ transferEnable)
    Q_PROPERTY(QVariant speedLimit READ speedLimit)
    Q_PROPERTY(QVariant deviceLimit READ deviceLimit)
    Q_PROPERTY(QVariant content READ content)
    Q_PROPERTY(QVariant monthPrice READ monthPrice)
    Q_PROPERTY(QVariant quarterPrice READ quarterPrice)
    Q_PROPERTY(QVariant halfYearPrice READ halfYearPrice)
    Q_PROPERTY(QVariant yearPrice READ yearPrice)
    Q_PROPERTY(QVariant twoYearPrice READ twoYearPrice)
    Q_PROPERTY(QVariant threeYearPrice READ threeYearPrice)
    Q_PROPERTY(QVariant onetimePrice READ onetimePrice)
    Q_PROPERTY(QVariant resetPrice READ resetPrice)
    Q_PROPERTY(QVariantList availablePeriods READ availablePeriods)
    Q_PROPERTY(QVariant lowestPrice READ lowestPrice)
    Q_PROPERTY(QVariant features READ features)

public:
    QmlPlanItem() = default;
    explicit QmlPlanItem(PlanItem record)
        : record(std::move(record))
    {
    }
    // The plan list's rows are keyed by the same record field, so it has to tell the plans apart.
    [[nodiscard]] qint64 id() const { return record.id; }
    [[nodiscard]] QString name() const { return record.name; }
    [[nodiscard]] qint64 transferEnable() const { return record.transferEnable; }
    [[nodiscard]] QVariant speedLimit() const { return optionalValue(record.speedLimit); }
    [[nodiscard]] QVariant deviceLimit() const { return optionalValue(record.deviceLimit); }
    [[nodiscard]] QVariant content() const { return optionalValue(record.content); }
    [[nodiscard]] QVariant monthPrice() const { return optionalValue(record.monthPrice); }
    [[nodiscard]] QVariant quarterPrice() const { return optionalValue(record.quarterPrice); }
    [[nodiscard]] QVariant halfYearPrice() const { return optionalValue(record.halfYearPrice); }
    [[nodiscard]] QVariant yearPrice() const { return optionalValue(record.yearPrice); }
    [[nodiscard]] QVariant twoYearPrice() const { return optionalValue(record.twoYearPrice); }
    [[nodiscard]] QVariant threeYearPrice() const { return optionalValue(record.threeYearPrice); }
    [[nodiscard]] QVariant onetimePrice() const { return optionalValue(record.onetimePrice); }
    [[nodiscard]] QVariant resetPrice() const { return optionalValue(record.resetPrice); }
    // Worked out by the record and wrapped again at each read; a screen that uses it repeatedly
    // does better to keep the result.
    [[nodiscard]] QVariantList availablePeriods() const { return valueList<QmlPlanPeriod>(record.availablePeriods()); }
    // Undefined when the record finds no lowest price.
    [[nodiscard]] QVariant lowestPrice() const { return optionalValue(record.lowestPrice()); }
    [[nodiscard]] QVariant features() const
    {
        // Held in a local so that the record works the list out once and the entries live while
        // they are copied.
        const auto list = record.features();
        // Undefined and an empty list are different answers: the first means that the record gives
        // no feature list, the second that it gives one without entries.
        return list ? QVariant(valueList<QmlPlanFeature>(*list)) : QVariant();
    }

    // Public because list keys are read straight from it, as planList() does with record.id.
    PlanItem record;
    bool operator==(const QmlPlanItem &) const = default;
};

// A snapshot of the subscription with figures the record derives from it. isExpired depends on the
// clock as well as on the record, and a value type has no change signal, so a binding does not
// turn by itself when the time passes. Equality ignores the clock too: two equal values read at
// different moments may answer differently.
class QmlSubscribeInfo {
    Q_GADGET
    QML_VALUE_TYPE(subscribeInfo)
    Q_PROPERTY(QVariant planId READ planId)
    Q_PROPERTY(QString token READ token)
    Q_PROPERTY(QVariant expiredAt READ expiredAt)
    Q_PROPERTY(qint64 u READ u)
    Q_PROPERTY(qint64 d READ d)
    Q_PROPERTY(qint64 transferEnable READ transferEnable)
    Q_PROPERTY(QVariant plan READ plan)
    Q_PROPERTY(QString subscribeUrl READ subscribeUrl)
    Q_PROPERTY(double usagePercent READ usagePercent)
    Q_PROPERTY(qint64 remainingTraffic READ remainingTraffic)
    Q_PROPERTY(bool isExpired READ isExpired)
    Q_PROPERTY(bool isLifetime READ isLifetime)

public:
    QmlSubscribeInfo() = default;
    explicit QmlSubscribeInfo(SubscribeInfo record)
        : record(std::move(record))
    {
    }
    // The id and the nested plan are separate optional fields, so a screen should not take one as
    // proof of the other.
    [[nodiscard]] QVariant planId() const { return optionalValue(record.planId); }
    [[nodiscard]] QString token() const { return record.token; }
    [[nodiscard]] QVariant expiredAt() const { return optionalValue(record.expiredAt); }
    [[nodiscard]] qint64 u() const { return record.u; }
    [[nodiscard]] qint64 d() const { return record.d; }
    [[nodiscard]] qint64 transferEnable() const { return record.transferEnable; }
    [[nodiscard]] QVariant plan() const
    {
        // The nested plan is copied into its own value type; a subscription without one gives
        // undefined, so test it before reading the plan's properties.
        return record.plan ? QVariant::fromValue(QmlPlanItem(*record.plan)) : QVariant();
    }
    [[nodiscard]] QString subscribeUrl() const { return record.subscribeUrl; }
    // Calculated by the record at each read and passed on without clamping or rounding here.
    [[nodiscard]] double usagePercent() const { return record.usagePercent(); }
    [[nodiscard]] qint64 remainingTraffic() const { return record.remainingTraffic(); }
    /// Against the clock when read.
    [[nodiscard]] bool isExpired() const { return record.isExpired(QDateTime::currentMSecsSinceEpoch()); }
    [[nodiscard]] bool isLifetime() const { return record.isLifetime(); }

    SubscribeInfo record;
    bool operator==(const QmlSubscribeInfo &) const = default;
};

// One order, with both the raw codes (period, status) and the texts the record makes of them.
// Decide by the codes and show the texts, since a change of wording would break a comparison with
// a text.
class QmlOrderItem {
    Q_GADGET
    QML_VALUE_TYPE(orderItem)
    Q_PROPERTY(qint64 id READ id)
    Q_PROPERTY(QString tradeNo READ tradeNo)
    Q_PROPERTY(QString period READ period)
    Q_PROPERTY(qint64 status READ status)
    Q_PROPERTY(qint64 totalAmount READ totalAmount)
    Q_PROPERTY(qint64 payAmount READ payAmount)
    Q_PROPERTY(qint64 createdAt READ createdAt)
    Q_PROPERTY(QVariant plan READ plan)
    Q_PROPERTY(QString periodLabel READ periodLabel)
    Q_PROPERTY(QString statusText READ statusText)

public:
    QmlOrderItem() = default;
    explicit QmlOrderItem(OrderItem record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] qint64 id() const { return record.id; }
    // Identifies the order's row in orderList(), so it must be unique among the loaded orders.
    [[nodiscard]] QString tradeNo() const { return record.tradeNo; }
    [[nodiscard]] QString period() const { return record.period; }
    [[nodiscard]] qint64 status() const { return record.status; }
    [[nodiscard]] qint64 totalAmount() const { return record.totalAmount; }
    // Comes from a method of the record, unlike totalAmount, which is a stored field; the two need
    // not be equal.
    [[nodiscard]] qint64 payAmount() const { return record.payAmount(); }
    [[nodiscard]] qint64 createdAt() const { return record.createdAt; }
    [[nodiscard]] QVariant plan() const
    {
        // As in a subscription, undefined when the order came without its plan, so the name of a
        // plan cannot be taken for granted.
        return record.plan ? QVariant::fromValue(QmlPlanItem(*record.plan)) : QVariant();
    }
    [[nodiscard]] QString periodLabel() const { return record.periodLabel(); }
    [[nodiscard]] QString statusText() const { return record.statusText(); }

    OrderItem record;
    bool operator==(const QmlOrderItem &) const = default;
};

// One way to pay. Its fee parts are optional and show what the record holds; the fee for a given
// order comes from handlingFee(), so that screens need not combine the parts themselves.
class QmlPaymentMethod {
    Q_GADGET
    QML_VALUE_TYPE(paymentMethod)
    Q_PROPERTY(qint64 id READ id)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString payment READ payment)
    Q_PROPERTY(QVariant icon READ icon)
    Q_PROPERTY(QVariant handlingFeeFixed READ handlingFeeFixed)
    Q_PROPERTY(QVariant handlingFeePercent READ handlingFeePercent)

public:
    QmlPaymentMethod() = default;
    explicit QmlPaymentMethod(PaymentMethod record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] qint64 id() const { return record.id; }
    [[nodiscard]] QString name() const { return record.name; }
    [[nodiscard]] QString payment() const { return record.payment; }
    [[nodiscard]] QVariant icon() const { return optionalValue(record.icon); }
    [[nodiscard]] QVariant handlingFeeFixed() const { return optionalValue(record.handlingFeeFixed); }
    [[nodiscard]] QVariant handlingFeePercent() const { return optionalValue(record.handlingFeePercent); }
    // Invokable and not a property because it depends on the amount. The sum is the record's, and
    // amount is handed on unchanged, so it must be in the unit the record expects.
    Q_INVOKABLE qint64 handlingFee(qint64 amount) const { return record.handlingFee(amount); }

    PaymentMethod record;
    bool operator==(const QmlPaymentMethod &) const = default;
};

// One entry of the codes in QmlInviteData. Its numbers are plain fields, so none of them reads as
// undefined.
class QmlInviteCodeItem {
    Q_GADGET
    QML_VALUE_TYPE(inviteCodeItem)
    Q_PROPERTY(QString code READ code)
    Q_PROPERTY(qint64 pv READ pv)
    Q_PROPERTY(qint64 createdAt READ createdAt)

public:
    QmlInviteCodeItem() = default;
    explicit QmlInviteCodeItem(InviteCodeItem record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] QString code() const { return record.code; }
    [[nodiscard]] qint64 pv() const { return record.pv; }
    [[nodiscard]] qint64 createdAt() const { return record.createdAt; }

    InviteCodeItem record;
    bool operator==(const QmlInviteCodeItem &) const = default;
};

// Combines the invite codes with the figures of the account. The raw numbers are in stat; the
// named counts and commissions come from the record's methods, so screens should use those and not
// depend on positions in stat.
class QmlInviteData {
    Q_GADGET
    QML_VALUE_TYPE(inviteData)
    Q_PROPERTY(QVariantList codes READ codes)
    Q_PROPERTY(QVariantList stat READ stat)
    Q_PROPERTY(qint64 registeredCount READ registeredCount)
    Q_PROPERTY(qint64 totalCommission READ totalCommission)
    Q_PROPERTY(qint64 pendingCommission READ pendingCommission)
    Q_PROPERTY(qint64 commissionRate READ commissionRate)
    Q_PROPERTY(qint64 availableCommission READ availableCommission)

public:
    QmlInviteData() = default;
    explicit QmlInviteData(InviteData record)
        : record(std::move(record))
    {
    }
    // A new list at each read; an account without codes gives an empty list.
    [[nodiscard]] QVariantList codes() const { return valueList<QmlInviteCodeItem>(record.codes); }
    [[nodiscard]] QVariantList stat() const
    {
        QVariantList list;
        for (const std::int64_t value : record.stat) {
            // Plain numbers and not records, so valueList() does not fit; the cast gives QVariant
            // the same number type that optionalValue() uses.
            list.append(QVariant::fromValue(static_cast<qint64>(value)));
        }
        return list;
    }
    [[nodiscard]] qint64 registeredCount() const { return record.registeredCount(); }
    [[nodiscard]] qint64 totalCommission() const { return record.totalCommission(); }
    [[nodiscard]] qint64 pendingCommission() const { return record.pendingCommission(); }
    [[nodiscard]] qint64 commissionRate() const { return record.commissionRate(); }
    [[nodiscard]] qint64 availableCommission() const { return record.availableCommission(); }

    InviteData record;
    bool operator==(const QmlInviteData &) const = default;
};

// Settings of the service as a screen reads them, loaded through a provider of their own. The two
// links are optional, while the flags and the suffix list are always present, the list possibly
// empty.
class QmlGuestConfig {
    Q_GADGET
    QML_VALUE_TYPE(guestConfig)
    Q_PROPERTY(QVariant tosUrl READ tosUrl)
    Q_PROPERTY(bool isEmailVerify READ isEmailVerify)
    Q_PROPERTY(bool isInviteForce READ isInviteForce)
    Q_PROPERTY(QStringList emailWhitelistSuffix READ emailWhitelistSuffix)
    Q_PROPERTY(QVariant appUrl READ appUrl)

public:
    QmlGuestConfig() = default;
    explicit QmlGuestConfig(GuestConfig record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] QVariant tosUrl() const { return optionalValue(record.tosUrl); }
    [[nodiscard]] bool isEmailVerify() const { return record.isEmailVerify; }
    [[nodiscard]] bool isInviteForce() const { return record.isInviteForce; }
    // Already a QStringList, which QML reads as a list of strings, so no conversion is needed.
    [[nodiscard]] QStringList emailWhitelistSuffix() const { return record.emailWhitelistSuffix; }
    [[nodiscard]] QVariant appUrl() const { return optionalValue(record.appUrl); }

    GuestConfig record;
    bool operator==(const QmlGuestConfig &) const = default;
};

// Title and text are plain strings, so a missing one cannot be told from an empty one here.
// notices() delivers these as a whole list inside one asynchronous value, without a keyed model.
class QmlNoticeItem {
    Q_GADGET
    QML_VALUE_TYPE(noticeItem)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString content READ content)

public:
    QmlNoticeItem() = default;
    explicit QmlNoticeItem(NoticeItem record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] QString title() const { return record.title; }
    [[nodiscard]] QString content() const { return record.content; }

    NoticeItem record;
    bool operator==(const QmlNoticeItem &) const = default;
};

// Both fields are plain strings. That there is no version to report is expressed one level up:
// appUpdate() then gives undefined in place of this value.
class QmlAppVersionInfo {
    Q_GADGET
    QML_VALUE_TYPE(appVersionInfo)
    Q_PROPERTY(QString version READ version)
    Q_PROPERTY(QString downloadUrl READ downloadUrl)

public:
    QmlAppVersionInfo() = default;
    explicit QmlAppVersionInfo(AppVersionInfo record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] QString version() const { return record.version; }
    [[nodiscard]] QString downloadUrl() const { return record.downloadUrl; }

    AppVersionInfo record;
    bool operator==(const QmlAppVersionInfo &) const = default;
};

// The remote configuration as far as screens may read it. Lists are never undefined, only empty,
// while notice, minVersion and update are undefined when the document leaves them out.
class QmlTovrinRemoteConfig {
    Q_GADGET
    QML_VALUE_TYPE(tovrinRemoteConfig)
    Q_PROPERTY(qint64 version READ version)
    Q_PROPERTY(QStringList api READ api)
    Q_PROPERTY(QStringList backupOss READ backupOss)
    Q_PROPERTY(QVariant notice READ notice)
    Q_PROPERTY(QVariant minVersion READ minVersion)
    Q_PROPERTY(QVariant update READ update)

public:
    QmlTovrinRemoteConfig() = default;
    explicit QmlTovrinRemoteConfig(TovrinRemoteConfig record)
        : record(std::move(record))
    {
    }
    [[nodiscard]] qint64 version() const { return record.version; }
    [[nodiscard]] QStringList api() const { return record.api; }
    [[nodiscard]] QStringList backupOss() const { return record.backupOss; }
    // Tells a missing notice from an empty one, which QML would both treat as false in a plain
    // condition.
    [[nodiscard]] QVariant notice() const { return optionalValue(record.notice); }
    [[nodiscard]] QVariant minVersion() const { return optionalValue(record.minVersion); }
    /// The update offer as plain JSON values (an object), or undefined.
    [[nodiscard]] QVariant update() const;

    // Holds the update offer in its original form; update() converts it again at each read and
    // stores nothing.
    TovrinRemoteConfig record;
    bool operator==(const QmlTovrinRemoteConfig &) const = default;
};

} // namespace tovrin
