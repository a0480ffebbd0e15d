/*
 * Reads, writes and compares delay results while keeping an untested one apart from one measured
 * at 0.
 */
#include "core/records/delay.h"

#include "base/json_read.h"
#include "base/secret_text.h"

#include <QHash>

namespace tovrin {

std::size_t Delay::hash() const
{
    // The flag separates two cases that value_or folds together: none goes in as 0 and false, a
    // measured 0 as 0 and true.
    return qHashMulti(0, name, url, value.value_or(0), value.has_value());
}

QString Delay::toString() const
{
    return maskedSecretText(QStringLiteral("Delay(name: %1, url: %2, value: %3)")
                                .arg(name, url, value ? QString::number(*value) : QStringLiteral("null")));
}

Json Delay::toJson() const
{
    return Json{{"name", name}, {"url", url}, {"value", value}};
}

Delay Delay::fromJson(const Json &json)
{
    jr::object(json);
    Delay delay;
    delay.name = jr::toString(jr::required(json, "name"), "name");
    delay.url = jr::toString(jr::required(json, "url"), "url");
    delay.value = jr::optInt(json, "value");
    return delay;
}

} // namespace tovrin
