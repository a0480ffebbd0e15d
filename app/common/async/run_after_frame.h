#pragma once

#include <functional>

namespace tovrin {

/// Runs `callback` once after the next frame of the application's window
/// when one is being shown (and asks for that frame), otherwise from a
/// zero-delay timer.
void runAfterFrame(std::function<void()> callback);

/// Runs `callback` once after the next frame of the application's window
/// when one is being shown, without asking for that frame; otherwise from a
/// zero-delay timer. Callbacks added before one frame run after it in the
/// order added.
void runAfterNextFrame(std::function<void()> callback);

} // namespace tovrin
