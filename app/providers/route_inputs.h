#pragma once

#include "common/async/one_shot_timers.h"
#include "enum/enum.h"
#include "state/provider_container.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

class CoreController;

/// @brief One provider value the route machinery reads and follows, with the
/// provider's own type erased.
template <typename T> struct RouteInput {
    std::function<T(const Ref &)> read;
    /// Calls `onChange` with each new, unequal value for as long as the
    /// listening element lives.
    std::function<void(const Ref &, std::function<void(const T &)>)> listen;

    template <typename P> [[nodiscard]] static RouteInput of(const P &provider)
    {
        return RouteInput{[provider](const Ref &ref) -> T { return ref.read(provider); },
            [provider](const Ref &ref, std::function<void(const T &)> onChange) {
                ref.listen(
                    provider, [onChange = std::move(onChange)](const typename P::Value &next) { onChange(next); });
            }};
    }
};

/// @brief The application state that route tracking depends on: whether the
/// proxy runs, is suspended on an excluded network, has finished starting,
/// is visible, and whether the core is connected; and the core facade.
struct RouteInputs {
    RouteInput<bool> isStart;
    RouteInput<bool> suspend;
    RouteInput<bool> init;
    RouteInput<bool> appVisible;
    RouteInput<CoreStatus> coreStatus;
    std::function<CoreController &(const Ref &)> coreHandler;
};

} // namespace tovrin
