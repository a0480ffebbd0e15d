/*
 * Turns the service's loosely typed JSON answers into records and computes amounts from them:
 * prices, remaining traffic, fees and discounts. The fromJson() functions ask for an object first
 * and then read the fields through shared readers: the integer readers put a fallback or none in
 * place of a wrong type, while the text readers raise an error that fails the whole answer. Plan
 * prices go through one table, kPriceKeys, which ties a JSON key to its field and labels, so
 * parsing, lookup and listing agree. The arithmetic on service values saturates or clamps, because
 * these values may lie anywhere in the 64-bit range.
 */
#include "tovrin/tovrin_models.h"

#include "base/number_cast.h"
#include "base/number_text.h"
#include "tovrin/tovrin_tr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

/// A double truncated toward zero, saturating outside the 64-bit range; NaN
/// gives none. 2^63 is the first double that no longer fits.
std::optional<std::int64_t> truncatedDouble(double value)
{
    if (std::isnan(value)) {
        return std::nullopt;
    }
    return truncateSaturating<std::int64_t>(value);
}

/// The integer of a JSON number, or none for NaN.
std::optional<std::int64_t> numberValue(const Json &value)
{
    // is_number_integer() is true for unsigned values as well, so this test has to come first.
    // Otherwise a value above INT64_MAX would go through a plain conversion and come out negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return saturatingInt64(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return truncatedDouble(value.get<double>());
}

/// Optional sign, then ASCII digits only; none when out of range.
std::optional<std::int64_t> parseInteger(const std::string &text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Catches an empty text and a lone sign, which would otherwise pass as 0.
    if (at == text.size()) {
        return std::nullopt;
    }
    // Accumulate as a negative number: its range reaches INT64_MIN.
    std::int64_t result = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // Tested before multiplying, so the next line cannot overflow. At -922337203685477580,
        // digit 8 gives the bound -922337203685477580 and passes, landing exactly on INT64_MIN;
        // digit 9 gives -922337203685477579, and the text is refused.
        if (result < (kInt64Min + digit) / 10) {
            return std::nullopt;
        }
        result = result * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart: 9223372036854775808 without a minus sign is out
        // of range, and negating it would overflow.
        if (result == kInt64Min) {
            return std::nullopt;
        }
        return -result;
    }
    return result;
}

/// The text field under the key, or the key's type error.
QString textOf(const Json &object, std::string_view key)
{
    return serviceText(object, key);
}

/// Reads texts that the record does not keep: they still fail the answer
/// when they hold something else.
void checkTexts(const Json &object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        (void)serviceTextOrNull(object, key);
    }
}

std::optional<PlanItem> nestedPlan(const Json &object)
{
    const Json *plan = jr::find(object, "plan");
    if (plan == nullptr || !plan->is_object()) {
        return std::nullopt;
    }
    // A plan of another type is ignored above, but an object is read strictly: a bad text inside
    // it fails the order or subscription around it.
    return PlanItem::fromJson(*plan);
}

const Json &requireObject(const Json &json, const char *what)
{
    return jr::object(json, what);
}

/// The price keys in the service's order, the traffic reset last.
struct PriceKey {
    const char *key;
    std::optional<std::int64_t> PlanItem::*field;
    const char16_t *zh;
    const char16_t *en;
};

// The row order is the order of periodLabels() and availablePeriods(). A new price needs a field
// in PlanItem and a row here; parsing, lookup and the lists then pick it up.
const PriceKey kPriceKeys[] = {
    {"month_price", &PlanItem::monthPrice, u"月付", u"Monthly"},
    {"quarter_price", &PlanItem::quarterPrice, u"季付", u"Quarterly"},
    {"half_year_price", &PlanItem::halfYearPrice, u"半年付", u"Half-yearly"},
    {"year_price", &PlanItem::yearPrice, u"年付", u"Yearly"},
    {"two_year_price", &PlanItem::twoYearPrice, u"两年付", u"2 years"},
    {"three_year_price", &PlanItem::threeYearPrice, u"三年付", u"3 years"},
    {"onetime_price", &PlanItem::onetimePrice, u"一次性", u"One-time"},
    {"reset_price", &PlanItem::resetPrice, u"流量重置包", u"Traffic reset"},
};

QString labelOf(const PriceKey &key)
{
    return tr(QString::fromUtf16(key.zh), QString::fromUtf16(key.en));
}

} // namespace

// --- value readers ---

std::int64_t serviceInt(const Json *value, std::int64_t fallback)
{
    if (value == nullptr) {
        return fallback;
    }
    return serviceInt(*value, fallback);
}

std::int64_t serviceInt(const Json &value, std::int64_t fallback)
{
    if (value.is_number()) {
        return numberValue(value).value_or(fallback);
    }
    if (value.is_string()) {
        // Numbers sent as text are read too, but only as a whole: "42" gives 42, while "4.2" and
        // "42 " give the fallback.
        return parseInteger(value.get_ref<const std::string &>()).value_or(fallback);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    return fallback;
}

std::optional<std::int64_t> serviceIntOrNull(const Json *value)
{
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return numberValue(*value);
    }
    if (value->is_string()) {
        return parseInteger(value->get_ref<const std::string &>());
    }
    // A boolean ends here and gives none, unlike in serviceInt(), where it counts as 1 or 0.
    return std::nullopt;
}

QStringList serviceStringList(const Json *value)
{
    if (value == nullptr) {
        return {};
    }
    QStringList result;
    if (value->is_string()) {
        // One text is a list of one, read like any list.
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        if (!text.isEmpty()) {
            result.append(text);
        }
    } else if (value->is_array()) {
        // Elements that are not texts are kept in their text form, and blank ones are dropped: [1,
        // " a ", "", null] gives "1", "a" and "null".
        for (const Json &element : *value) {
            QString text = jsonTextForm(element).trimmed();
            if (!text.isEmpty()) {
                result.append(std::move(text));
            }
        }
    }
    return result;
}

QString jsonTextForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return doubleToQString(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return toJsonText(value);
    }
}

std::optional<QString> serviceTextOrNull(const Json &object, std::string_view key)
{
    const Json *value = jr::find(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        // typeError() must not return, because the read below requires a string.
        jr::typeError(*value, "a text or null", key);
    }
    return QString::fromStdString(value->get<std::string>());
}

QString serviceText(const Json &object, std::string_view key)
{
    return serviceTextOrNull(object, key).value_or(QString());
}

std::int64_t roundMoney(double amount)
{
    if (std::isnan(amount)) {
        return 0;
    }
    // llround has no defined result outside the range: saturate first.
    if (amount >= 9223372036854775807.0) {
        // The literal above has no exact double and becomes 2^63, the first value that no longer
        // fits, hence >= and not >.
        return kInt64Max;
    }
    if (amount <= -9223372036854775808.0) {
        return kInt64Min;
    }
    return std::llround(amount);
}

// --- AuthData ---

AuthData AuthData::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "AuthData");
    AuthData result;
    result.token = textOf(object, "token");
    // serviceInt() reads 1, "1" and true alike as 1; another number, such as 2, does not make an
    // admin.
    result.isAdmin = serviceInt(jr::find(object, "is_admin")) == 1;
    result.authData = textOf(object, "auth_data");
    return result;
}

Json AuthData::toJson() const
{
    // Uses the keys fromJson() reads, so a stored record comes back whole; is_admin is written as
    // a boolean and read back as 1 or 0.
    Json json = Json::object();
    json["token"] = token;
    json["is_admin"] = isAdmin;
    json["auth_data"] = authData;
    return json;
}

QString AuthData::toString() const
{
    // An empty value shows as "" and a set one as ***, so the text tells whether a secret is there
    // without showing it.
    const auto mask
        = [](const QString &secret) { return secret.isEmpty() ? QStringLiteral("\"\"") : QStringLiteral("***"); };
    return QStringLiteral("AuthData(token: %1, isAdmin: %2, authData: %3)")
        .arg(mask(token), isAdmin ? QStringLiteral("true") : QStringLiteral("false"), mask(authData));
}

// --- UserInfo ---

UserInfo UserInfo::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "UserInfo");
    UserInfo result;
    result.email = textOf(object, "email");
    result.createdAt = serviceIntOrNull(jr::find(object, "created_at"));
    checkTexts(object, {"uuid", "avatar_url"});
    return result;
}

// --- PlanItem ---

PlanItem PlanItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "PlanItem");
    PlanItem result;
    result.id = serviceInt(jr::find(object, "id"));
    result.transferEnable = serviceInt(jr::find(object, "transfer_enable"));
    result.name = textOf(object, "name");
    result.speedLimit = serviceIntOrNull(jr::find(object, "speed_limit"));
    result.deviceLimit = serviceIntOrNull(jr::find(object, "device_limit"));
    result.content = serviceTextOrNull(object, "content");
    for (const PriceKey &key : kPriceKeys) {
        result.*key.field = serviceIntOrNull(jr::find(object, key.key));
    }
    return result;
}

QList<std::pair<QString, QString>> PlanItem::periodLabels()
{
    QList<std::pair<QString, QString>> labels;
    for (const PriceKey &key : kPriceKeys) {
        labels.append({QString::fromLatin1(key.key), labelOf(key)});
    }
    return labels;
}

std::optional<QString> PlanItem::periodLabelOf(const QString &priceKey)
{
    for (const PriceKey &key : kPriceKeys) {
        if (priceKey == QLatin1String(key.key)) {
            return labelOf(key);
        }
    }
    // OrderItem::periodLabel() relies on this none to show an unknown period as the service sent
    // it.
    return std::nullopt;
}

std::optional<std::int64_t> PlanItem::priceOf(const QString &priceKey) const
{
    for (const PriceKey &key : kPriceKeys) {
        if (priceKey == QLatin1String(key.key)) {
            return this->*key.field;
        }
    }
    // None can also come from the loop, for a known key whose price the plan does not have.
    return std::nullopt;
}

QList<PlanPeriod> PlanItem::availablePeriods() const
{
    QList<PlanPeriod> periods;
    for (const PriceKey &key : kPriceKeys) {
        // A traffic reset is not a period to subscribe for; listed here, it would also count in
        // lowestPrice().
        if (key.field == &PlanItem::resetPrice) {
            continue;
        }
        // Only an absent price hides a period; a price of 0 is listed.
        if (const auto &price = this->*key.field) {
            periods.append({labelOf(key), QString::fromLatin1(key.key), *price});
        }
    }
    return periods;
}

std::optional<std::int64_t> PlanItem::lowestPrice() const
{
    std::optional<std::int64_t> lowest;
    // With a monthly price of 1000, a yearly one of 9000 and a reset at 500, the answer is 1000. A
    // plan without any period price gives none.
    for (const PlanPeriod &period : availablePeriods()) {
        if (!lowest || period.price < *lowest) {
            lowest = period.price;
        }
    }
    return lowest;
}

std::optional<QList<PlanFeature>> PlanItem::features() const
{
    const QString text = content.value_or(QString()).trimmed();
    // Content that does not open with a bracket, such as a plain description, is not parsed at
    // all. None tells the caller that the content is not a feature list.
    if (!text.startsWith(u'[')) {
        return std::nullopt;
    }
    Json list;
    try {
        list = parseJson(text);
    } catch (const Json::exception &) {
        return std::nullopt;
    }
    if (!list.is_array()) {
        return std::nullopt;
    }
    QList<PlanFeature> result;
    for (const Json &element : list) {
        const Json *feature = element.is_object() ? jr::find(element, "feature") : nullptr;
        // Elements without a feature are skipped, so the result can be an empty list, which is not
        // the same as none.
        if (feature == nullptr) {
            continue;
        }
        const auto support = element.find("support");
        // Only an explicit false counts as unsupported; a missing value, a null or the text
        // "false" leaves the feature supported.
        const bool unsupported = support != element.end() && support->is_boolean() && !support->get<bool>();
        result.append({jsonTextForm(*feature), !unsupported});
    }
    return result;
}

// --- SubscribeInfo ---

SubscribeInfo SubscribeInfo::fromJson(const Json &json, const QString &activeApi)
{
    const Json &object = requireObject(json, "SubscribeInfo");
    SubscribeInfo result;
    result.planId = serviceIntOrNull(jr::find(object, "plan_id"));
    result.token = textOf(object, "token");
    result.expiredAt = serviceIntOrNull(jr::find(object, "expired_at"));
    result.u = serviceInt(jr::find(object, "u"));
    result.d = serviceInt(jr::find(object, "d"));
    result.transferEnable = serviceInt(jr::find(object, "transfer_enable"));
    result.plan = nestedPlan(object);
    result.subscribeUrl = textOf(object, "subscribe_url");
    checkTexts(object, {"email", "uuid"});
    // A link sent by the service wins. Otherwise one is built, but only when both base and token
    // are known. The base is joined as it is, so a trailing slash in it would be doubled.
    if (result.subscribeUrl.isEmpty() && !activeApi.isEmpty() && !result.token.isEmpty()) {
        result.subscribeUrl = activeApi + QStringLiteral("/api/v1/client/subscribe?token=") + result.token;
    }
    return result;
}

bool SubscribeInfo::isExpired(std::int64_t nowMilliseconds) const
{
    if (!expiredAt || *expiredAt <= 0) {
        return false;
    }
    // Whole seconds, rounded down also before the epoch.
    const std::int64_t nowSeconds
        = nowMilliseconds / 1000 - ((nowMilliseconds % 1000 != 0 && nowMilliseconds < 0) ? 1 : 0);
    // The expiry second itself still counts as valid: with expiredAt 100, 100999 ms rounds to 100
    // and is not expired, while 101000 ms is.
    return *expiredAt < nowSeconds;
}

bool SubscribeInfo::isLifetime() const
{
    // The plan id is required because an account without a plan may have no expiry date either. A
    // negative date is neither expired nor lifetime.
    return planId && *planId > 0 && (!expiredAt || *expiredAt == 0);
}

std::int64_t SubscribeInfo::remainingTraffic() const
{
    if (transferEnable <= 0) {
        return 0;
    }
    // Wide enough that no service value can overflow the subtraction.
    const __int128 remaining = static_cast<__int128>(transferEnable) - u - d;
    // Overuse gives 0: 100 - 70 - 50 = -20 is raised to 0. Negative counters cannot lift the
    // result above transferEnable, so the cast back fits. The early return keeps the lower bound
    // below the upper one, as clamp requires.
    return static_cast<std::int64_t>(std::clamp<__int128>(remaining, 0, transferEnable));
}

double SubscribeInfo::usagePercent() const
{
    if (transferEnable < 1) {
        return 0;
    }
    // Both counters become doubles before the addition, so the sum cannot overflow. The result is
    // a fraction and not 0 to 100: 30 + 20 of 200 gives 0.25.
    const double used = static_cast<double>(u) + static_cast<double>(d);
    return std::clamp(used / static_cast<double>(transferEnable), 0.0, 1.0);
}

// --- OrderItem ---

OrderItem OrderItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "OrderItem");
    OrderItem result;
    result.id = serviceInt(jr::find(object, "id"));
    result.tradeNo = textOf(object, "trade_no");
    result.period = textOf(object, "period");
    result.status = serviceInt(jr::find(object, "status"));
    result.totalAmount = serviceInt(jr::find(object, "total_amount"));
    result.handlingAmount = serviceIntOrNull(jr::find(object, "handling_amount")).value_or(0);
    result.createdAt = serviceInt(jr::find(object, "created_at"));
    result.plan = nestedPlan(object);
    return result;
}

std::int64_t OrderItem::payAmount() const
{
    std::int64_t sum = 0;
    // Two values can only overflow when they have the same sign, so the sign of handlingAmount
    // alone tells which end to saturate at.
    if (__builtin_add_overflow(totalAmount, handlingAmount, &sum)) {
        return handlingAmount > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

QString OrderItem::periodLabel() const
{
    return PlanItem::periodLabelOf(period).value_or(period);
}

QString OrderItem::statusText() const
{
    return orderStatusText(status);
}

QString orderStatusText(std::int64_t status)
{
    switch (status) {
    case 0:
        return tr(QStringLiteral("待支付"), QStringLiteral("Unpaid"));
    case 1:
        return tr(QStringLiteral("开通中"), QStringLiteral("Activating"));
    case 2:
        return tr(QStringLiteral("已取消"), QStringLiteral("Cancelled"));
    case 3:
        return tr(QStringLiteral("已完成"), QStringLiteral("Completed"));
    case 4:
        return tr(QStringLiteral("已折抵"), QStringLiteral("Credited"));
    default:
        return tr(QStringLiteral("未知"), QStringLiteral("Unknown"));
    }
}

// --- PaymentMethod ---

PaymentMethod PaymentMethod::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "PaymentMethod");
    PaymentMethod result;
    result.id = serviceInt(jr::find(object, "id"));
    result.name = textOf(object, "name");
    result.payment = textOf(object, "payment");
    result.icon = serviceTextOrNull(object, "icon");
    result.handlingFeeFixed = serviceIntOrNull(jr::find(object, "handling_fee_fixed"));
    result.handlingFeePercent = serviceIntOrNull(jr::find(object, "handling_fee_percent"));
    return result;
}

std::int64_t PaymentMethod::handlingFee(std::int64_t amount) const
{
    const std::int64_t fixed = handlingFeeFixed.value_or(0);
    const std::int64_t percent = handlingFeePercent.value_or(0);
    if (fixed == 0 && percent == 0) {
        return 0;
    }
    // The fixed part is added before the single rounding: 1050 at 3 percent plus 20 is 31.5 + 20 =
    // 51.5 and gives 52. Doubles keep the product from overflowing.
    return roundMoney(static_cast<double>(amount) * static_cast<double>(percent) / 100.0 + static_cast<double>(fixed));
}

// --- CouponInfo ---

CouponInfo CouponInfo::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "CouponInfo");
    CouponInfo result;
    result.name = textOf(object, "name");
    result.code = textOf(object, "code");
    // A missing or unreadable type becomes 1, which discountOf() treats as a fixed amount.
    result.type = serviceInt(jr::find(object, "type"), 1);
    result.value = serviceInt(jr::find(object, "value"));
    return result;
}

std::int64_t CouponInfo::discountOf(std::int64_t amount) const
{
    if (amount <= 0) {
        return 0;
    }
    // Type 2 reads value as a percentage: 15 on 999 is 149.85 and gives 150. Every other type
    // takes value as the amount itself.
    const std::int64_t discount
        = type == 2 ? roundMoney(static_cast<double>(amount) * static_cast<double>(value) / 100.0) : value;
    // A coupon of 500 on an amount of 300 gives 300, and a negative value gives 0. The bounds are
    // in order because amounts up to 0 have returned above.
    return std::clamp<std::int64_t>(discount, 0, amount);
}

// --- invitations ---

InviteCodeItem InviteCodeItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "InviteCodeItem");
    InviteCodeItem result;
    result.code = textOf(object, "code");
    result.pv = serviceInt(jr::find(object, "pv"));
    result.createdAt = serviceInt(jr::find(object, "created_at"));
    return result;
}

InviteData InviteData::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "InviteData");
    InviteData result;
    // Anything but an array is ignored, but the elements are read strictly: one code with a bad
    // text fails the whole answer.
    if (const Json *codes = jr::find(object, "codes"); codes != nullptr && codes->is_array()) {
        for (const Json &element : *codes) {
            result.codes.append(InviteCodeItem::fromJson(jr::object(element, "codes")));
        }
    }
    if (const Json *stat = jr::find(object, "stat"); stat != nullptr && stat->is_array()) {
        for (const Json &element : *stat) {
            // An unreadable element still adds an entry, so the positions stay those of the
            // service, which statAt() depends on.
            result.stat.append(serviceInt(element));
        }
    }
    return result;
}

std::int64_t InviteData::statAt(qsizetype index) const
{
    // A shorter list than expected reads as 0 past its end.
    return index < stat.size() ? stat.at(index) : 0;
}

// --- GuestConfig and notices ---

GuestConfig GuestConfig::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "GuestConfig");
    GuestConfig result;
    result.tosUrl = serviceTextOrNull(object, "tos_url");
    result.isEmailVerify = serviceInt(jr::find(object, "is_email_verify")) == 1;
    result.isInviteForce = serviceInt(jr::find(object, "is_invite_force")) == 1;
    result.emailWhitelistSuffix = serviceStringList(jr::find(object, "email_whitelist_suffix"));
    result.appUrl = serviceTextOrNull(object, "app_url");
    checkTexts(object, {"recaptcha_site_key", "app_description", "logo"});
    return result;
}

NoticeItem NoticeItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json, "NoticeItem");
    NoticeItem result;
    result.title = textOf(object, "title");
    result.content = textOf(object, "content");
    checkTexts(object, {"img_url"});
    return result;
}

} // namespace tovrin
