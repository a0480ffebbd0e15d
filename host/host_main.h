#pragma once

namespace tovrin {

/// The host's whole run: a later launch hands itself to the running host and
/// ends with 0 before loading libApp; the first one creates the hidden
/// window, opens the channels, registers the plugins, loads libApp from its
/// own folder and runs until the application ends the process.
int runHost(int argc, char *argv[]);

} // namespace tovrin
