// tovrin-stand-in-service: the Tovrin service of local runs and tests.
//
//   tovrin-stand-in-service [--port N] [--tls] [--fail-every N] [--data-dir DIR [--reset]]
//
// Binds 127.0.0.1 only. The first line printed is "listening on
// http://127.0.0.1:<port>" (https with --tls). The client token and the
// envelope key are the client's defaults, replaced by the same environment
// variables the client reads (TOVRIN_SERVICE_CLIENT_TOKEN,
// TOVRIN_SERVICE_MASTER_KEY). With --fail-every N every Nth request of the
// client fails with 503. With --data-dir the accounts, sign-ins and orders
// are kept in DIR and read back at the next start; --reset starts afresh.
// Runs until SIGINT or SIGTERM.

#include "stand_in_service.h"

#include "tovrin/service_defaults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

std::string environmentOr(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string(fallback);
}

int usage()
{
    std::cerr << "usage: tovrin-stand-in-service [--port N] [--tls] [--fail-every N] [--data-dir DIR [--reset]]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using tovrin::standin::StandInService;
    StandInService::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tls") {
            options.tls = true;
        } else if (argument == "--data-dir" && i + 1 < argc && argv[i + 1][0] != '\0') {
            options.dataDir = argv[++i];
        } else if (argument == "--reset") {
            options.resetData = true;
        } else if (argument == "--fail-every" && i + 1 < argc) {
            try {
                options.failEvery = std::stoi(argv[++i]);
            } catch (const std::exception &) {
                return usage();
            }
            if (options.failEvery < 0) {
                return usage();
            }
        } else if (argument == "--port" && i + 1 < argc) {
            try {
                options.port = std::stoi(argv[++i]);
            } catch (const std::exception &) {
                return usage();
            }
            if (options.port < 0 || options.port > 65535) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    options.clientToken = environmentOr("TOVRIN_SERVICE_CLIENT_TOKEN", TOVRIN_SERVICE_DEFAULT_CLIENT_TOKEN);
    options.keys.masterKey
        = tovrin::standin::base64Decode(environmentOr("TOVRIN_SERVICE_MASTER_KEY", TOVRIN_SERVICE_DEFAULT_MASTER_KEY));
    if (options.keys.masterKey.size() != 32) {
        std::cerr << "the master key is not 32 bytes of base64\n";
        return 2;
    }
    options.keys.encryptionLabel = TOVRIN_SERVICE_DEFAULT_ENCRYPTION_LABEL;
    options.keys.macLabel = TOVRIN_SERVICE_DEFAULT_MAC_LABEL;

    // Signals are taken by sigwait below, never by the server's threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (options.resetData && options.dataDir.empty()) {
        return usage();
    }
    std::unique_ptr<StandInService> service;
    try {
        service = std::make_unique<StandInService>(options);
        service->start();
    } catch (const std::exception &error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::cout << "listening on " << service->origin() << std::endl;
    std::cout << "accounts: " << StandInService::demoEmail << " (with a plan), " << StandInService::freeEmail
              << " (without)" << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    service->stop();
    return 0;
}
