#pragma once

// @brief The records in which the Tovrin service's answers reach the app,
// with their tolerant readers and the getters the service screens show.
//
// Reading rules shared by every record:
// - Integer fields never fail: they go through serviceInt / serviceIntOrNull.
// - A text field is a text, absent or null; any other value, even under a
//   key that is read and not kept, fails the whole answer with JsonTypeError.
// - A nested "plan" is read only when it is an object; an object that does
//   not read fails the answer too.

#include "base/json.h"
#include "base/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace tovrin {

// --- value readers ---

/// The integer of a service value, else `fallback`:
/// - a JSON number, truncated toward zero; numbers beyond the 64-bit range
///   (huge doubles, infinities, unsigned values above INT64_MAX) saturate to
///   INT64_MIN or INT64_MAX; NaN is no number and gives the fallback;
/// - a text that is an optional "+" or "-" followed by one or more ASCII
///   digits and nothing else (no blanks, no decimal point, no hex) and that
///   fits in 64 bits;
/// - true / false as 1 / 0;
/// - anything else (absent, null, other texts, lists, objects): `fallback`.
[[nodiscard]] std::int64_t serviceInt(const Json *value, std::int64_t fallback = 0);
[[nodiscard]] std::int64_t serviceInt(const Json &value, std::int64_t fallback = 0);

/// As serviceInt, but no value where serviceInt would fall back; booleans
/// give no value.
[[nodiscard]] std::optional<std::int64_t> serviceIntOrNull(const Json *value);

/// A single text as a list of one; a list as the trimmed text forms of its
/// elements without the empty ones; anything else an empty list.
[[nodiscard]] QStringList serviceStringList(const Json *value);

/// The text form of a JSON value as the service client shows or sends it: a
/// text as it is, integers in decimal, other numbers as "2.0" / "1.5",
/// "true" / "false", "null", lists and objects as compact JSON text.
[[nodiscard]] QString jsonTextForm(const Json &value);

/// The text under the key: absent or null give none; a text gives itself;
/// anything else throws JsonTypeError naming the key.
[[nodiscard]] std::optional<QString> serviceTextOrNull(const Json &object, std::string_view key);
/// As serviceTextOrNull with an empty text for none.
[[nodiscard]] QString serviceText(const Json &object, std::string_view key);

/// Rounds to the nearest integer, halves away from zero; NaN gives 0 and
/// values beyond the 64-bit range saturate.
[[nodiscard]] std::int64_t roundMoney(double amount);

// --- records ---

/// @brief The sign-in record. A non-empty `authData` means signed in; it is
/// sent as the "Authorization" header exactly as stored.
struct AuthData {
    QString token;
    bool isAdmin = false;
    QString authData;

    bool operator==(const AuthData &) const = default;

    [[nodiscard]] static AuthData fromJson(const Json &json);
    /// {"token", "is_admin" (a boolean), "auth_data"} in that order.
    [[nodiscard]] Json toJson() const;
    /// For logs: both secrets masked, only whether they are set shows.
    [[nodiscard]] QString toString() const;
};

struct UserInfo {
    QString email;
    std::optional<std::int64_t> createdAt;

    bool operator==(const UserInfo &) const = default;
    [[nodiscard]] static UserInfo fromJson(const Json &json);
};

/// One entry of a plan's feature list.
struct PlanFeature {
    QString feature;
    bool support = true;

    bool operator==(const PlanFeature &) const = default;
};

/// One period a plan is sold for.
struct PlanPeriod {
    QString label;
    QString period; ///< the price key, for example "month_price"
    std::int64_t price = 0;

    bool operator==(const PlanPeriod &) const = default;
};

struct PlanItem {
    std::int64_t id = 0;
    std::int64_t transferEnable = 0; ///< gigabytes
    QString name;
    std::optional<std::int64_t> speedLimit;
    std::optional<std::int64_t> deviceLimit;
    std::optional<QString> content;
    std::optional<std::int64_t> monthPrice;
    std::optional<std::int64_t> quarterPrice;
    std::optional<std::int64_t> halfYearPrice;
    std::optional<std::int64_t> yearPrice;
    std::optional<std::int64_t> twoYearPrice;
    std::optional<std::int64_t> threeYearPrice;
    std::optional<std::int64_t> onetimePrice;
    std::optional<std::int64_t> resetPrice;

    bool operator==(const PlanItem &) const = default;
    [[nodiscard]] static PlanItem fromJson(const Json &json);

    /// Price key and label for the eight keys, in the service's order; built
    /// anew at each call so the labels follow the language.
    [[nodiscard]] static QList<std::pair<QString, QString>> periodLabels();
    /// The label of a price key, or none for a key outside the table.
    [[nodiscard]] static std::optional<QString> periodLabelOf(const QString &priceKey);

    /// The priced periods other than the traffic reset, in the table's order.
    [[nodiscard]] QList<PlanPeriod> availablePeriods() const;
    [[nodiscard]] std::optional<std::int64_t> lowestPrice() const;
    /// The feature list held as a JSON list in `content`, or none.
    [[nodiscard]] std::optional<QList<PlanFeature>> features() const;
    /// The price under a price key, none for an unsold period or unknown key.
    [[nodiscard]] std::optional<std::int64_t> priceOf(const QString &priceKey) const;
};

struct SubscribeInfo {
    std::optional<std::int64_t> planId;
    QString token;
    std::optional<std::int64_t> expiredAt;
    std::int64_t u = 0;
    std::int64_t d = 0;
    std::int64_t transferEnable = 0; ///< bytes
    std::optional<PlanItem> plan;
    QString subscribeUrl;

    bool operator==(const SubscribeInfo &) const = default;
    /// `activeApi` is the API base address when the request started; it
    /// builds the subscription address when the answer gives none.
    [[nodiscard]] static SubscribeInfo fromJson(const Json &json, const QString &activeApi);

    /// Expired strictly after `expiredAt`; the clock is the caller's.
    [[nodiscard]] bool isExpired(std::int64_t nowMilliseconds) const;
    [[nodiscard]] bool isLifetime() const;
    /// transferEnable - u - d within 0..transferEnable (0 when transferEnable < 0).
    [[nodiscard]] std::int64_t remainingTraffic() const;
    [[nodiscard]] double usagePercent() const;
};

struct OrderItem {
    std::int64_t id = 0;
    QString tradeNo;
    QString period;
    std::int64_t status = 0;
    std::int64_t totalAmount = 0;
    /// The payment method's fee, set by the service at checkout; 0 before.
    std::int64_t handlingAmount = 0;
    std::int64_t createdAt = 0;
    std::optional<PlanItem> plan;

    bool operator==(const OrderItem &) const = default;
    [[nodiscard]] static OrderItem fromJson(const Json &json);

    /// What the user pays: the total with the payment method's fee, as the
    /// checkout's "To pay" showed it (saturating).
    [[nodiscard]] std::int64_t payAmount() const;

    [[nodiscard]] QString periodLabel() const;
    [[nodiscard]] QString statusText() const;
};

/// The label of an order status.
[[nodiscard]] QString orderStatusText(std::int64_t status);

struct PaymentMethod {
    std::int64_t id = 0;
    QString name;
    QString payment;
    std::optional<QString> icon;
    std::optional<std::int64_t> handlingFeeFixed;
    std::optional<std::int64_t> handlingFeePercent;

    bool operator==(const PaymentMethod &) const = default;
    [[nodiscard]] static PaymentMethod fromJson(const Json &json);

    [[nodiscard]] std::int64_t handlingFee(std::int64_t amount) const;
};

struct CouponInfo {
    QString name;
    QString code;
    std::int64_t type = 1;
    std::int64_t value = 0;

    bool operator==(const CouponInfo &) const = default;
    [[nodiscard]] static CouponInfo fromJson(const Json &json);

    /// The discount on the amount within 0..amount (0 for a negative amount).
    [[nodiscard]] std::int64_t discountOf(std::int64_t amount) const;
};

/// The checkout answer: type -1 settles the order with nothing to pay; other
/// types carry a payment address ("http...") or details to copy.
struct CheckoutResult {
    std::int64_t type = 1;
    QString data;

    bool operator==(const CheckoutResult &) const = default;
};

struct AppVersionInfo {
    QString version;
    QString downloadUrl;

    bool operator==(const AppVersionInfo &) const = default;
};

struct InviteCodeItem {
    QString code;
    std::int64_t pv = 0;
    std::int64_t createdAt = 0;

    bool operator==(const InviteCodeItem &) const = default;
    [[nodiscard]] static InviteCodeItem fromJson(const Json &json);
};

struct InviteData {
    QList<InviteCodeItem> codes;
    QList<std::int64_t> stat;

    bool operator==(const InviteData &) const = default;
    [[nodiscard]] static InviteData fromJson(const Json &json);

    [[nodiscard]] std::int64_t registeredCount() const { return statAt(0); }
    [[nodiscard]] std::int64_t totalCommission() const { return statAt(1); }
    [[nodiscard]] std::int64_t pendingCommission() const { return statAt(2); }
    [[nodiscard]] std::int64_t commissionRate() const { return statAt(3); }
    [[nodiscard]] std::int64_t availableCommission() const { return statAt(4); }

private:
    [[nodiscard]] std::int64_t statAt(qsizetype index) const;
};

struct GuestConfig {
    std::optional<QString> tosUrl;
    bool isEmailVerify = false;
    bool isInviteForce = false;
    QStringList emailWhitelistSuffix;
    std::optional<QString> appUrl;

    bool operator==(const GuestConfig &) const = default;
    [[nodiscard]] static GuestConfig fromJson(const Json &json);
};

struct NoticeItem {
    QString title;
    QString content;

    bool operator==(const NoticeItem &) const = default;
    [[nodiscard]] static NoticeItem fromJson(const Json &json);
};

} // namespace tovrin
