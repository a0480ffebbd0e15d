/*
 * Stores the converted value and signals QML when it differs.
 */
#include "state/provider_value.h"

namespace tovrin {

void ProviderValue::setValue(QVariant value)
{
    if (value == value_) {
        return;
    }
    value_ = std::move(value);
    emit valueChanged();
}

} // namespace tovrin
