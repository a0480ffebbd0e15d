#pragma once

#include <QString>

namespace tovrin {

/// @brief The user agent of downloads, as the global state answers it.
/// Read by the download client on every request, so a changed setting applies
/// at once. The shell implements it over its state.
class GlobalStateUa {
public:
    virtual ~GlobalStateUa() = default;
    [[nodiscard]] virtual QString ua() const = 0;
};

/// The rule of `GlobalState.ua`: the app-wide global user agent when it is not
/// blank (trimmed), else the application's own user agent.
[[nodiscard]] inline QString globalStateUa(const QString &globalUa, const QString &packageUa)
{
    const QString trimmed = globalUa.trimmed();
    return trimmed.isEmpty() ? packageUa : trimmed;
}

} // namespace tovrin
