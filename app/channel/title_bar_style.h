#pragma once

namespace tovrin {

/// The window's title bar as both sides of the "window" channel name it
/// ("hidden", "normal"): hidden when the application draws its own header.
enum class TitleBarStyle { normal, hidden };

} // namespace tovrin
