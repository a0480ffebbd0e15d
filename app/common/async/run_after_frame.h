#pragma once

#include <functional>

namespace tovrin {

/// Runs `callback` once after the next frame of the application's window
/// when one is being shown (and asks for that frame), otherwise from a
/// zero-delay timer.
void runAfterFrame(std::function<void()> callback);

} // namespace tovrin
