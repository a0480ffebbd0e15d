/*
 * Converts the saved window geometry to and from JSON and decides whether its size can be used.
 */
#include "models/window_props.h"

#include "base/json_read.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t WindowProps::hash() const
{
    return hashFields(width, height, top, left, scale);
}

QString WindowProps::toString() const
{
    return RecordText("WindowProps")
        .field("width", width)
        .field("height", height)
        .field("top", top)
        .field("left", left)
        .field("scale", scale)
        .str();
}

Json WindowProps::toJson() const
{
    return Json{{"width", width}, {"height", height}, {"top", top}, {"left", left}, {"scale", scale}};
}

WindowProps WindowProps::fromJson(const Json &json)
{
    if (json.is_null()) {
        return {};
    }
    jr::object(json, "tovrinCompactWindowGeometry");
    WindowProps props;
    // Zero as the fallback makes a missing width or height count as no saved size in savedSize,
    // while the optional fields below can tell missing from zero.
    props.width = jr::doubleOr(json, "width", 0);
    props.height = jr::doubleOr(json, "height", 0);
    props.top = jr::optDouble(json, "top");
    props.left = jr::optDouble(json, "left");
    props.scale = jr::optDouble(json, "scale");
    return props;
}

std::optional<QSizeF> WindowProps::savedSize() const
{
    // One unusable side discards both: 800 by 0 gives none, and so does the default 0 by 0.
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return QSizeF(width, height);
}

} // namespace tovrin
