#pragma once

namespace tovrin {

class BinaryMessenger;

/// The channel the host passes deep links on, as calls of "onAppLink" {"url"}.
inline constexpr auto kAppLinksChannel = "app_links";

/// Installs the platform's system services for the run: `System` and the
/// home directory grant, and, with the host's messenger, `autoLaunch` and
/// the deep links the host passes on (into the platform's link stream).
void installSystemPlugins(BinaryMessenger *messenger);

} // namespace tovrin
