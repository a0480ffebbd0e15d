/*
 * Holds one core event as a checked type beside raw JSON, so reading an event settles only its
 * kind and leaves the shape of its data unchecked.
 */
#include "core/records/core_event.h"

#include "base/json_compare.h"
#include "base/json_read.h"
#include "base/secret_text.h"

namespace tovrin {

std::size_t CoreEvent::hash() const
{
    return hashCombine(qHash(static_cast<int>(type)), std::hash<Json>{}(data));
}

QString CoreEvent::toString() const
{
    return QStringLiteral("CoreEvent(type: %1, data: %2)").arg(enumToString(type), maskedJsonText(data));
}

Json CoreEvent::toJson() const
{
    return Json{{"type", type}, {"data", data}};
}

CoreEvent CoreEvent::fromJson(const Json &json)
{
    jr::object(json);
    CoreEvent event;
    event.type = fromWordStrict<CoreEventType>(jr::toString(jr::required(json, "type"), "type"));
    // A missing key leaves data at its default null, the same value as an explicit null, so the
    // two events compare equal.
    if (const auto it = json.find("data"); it != json.end()) {
        event.data = *it;
    }
    return event;
}

} // namespace tovrin
