/*
 * Gives QML the optional update offer by writing it as JSON text and reading that back as
 * variants.
 */
#include "tovrin/state/tovrin_qml_records.h"

#include "base/json.h"

#include <QJsonDocument>

namespace tovrin {

QVariant QmlTovrinRemoteConfig::update() const
{
    if (!record.update) {
        return {};
    }
    // The array gives the parser a valid top level whatever the offer holds; value(0) takes the
    // offer out again, or gives an invalid QVariant if the list is empty.
    return QJsonDocument::fromJson(toJsonText(Json::array({*record.update})).toUtf8()).toVariant().toList().value(0);
}

} // namespace tovrin
