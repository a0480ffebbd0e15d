/*
 * Carries the state values that the application's HTTP decides by from the container to whichever
 * thread asks. The provider derives them into one snapshot, `follow` subscribes a reader to it,
 * and the getters answer from the reader's own copy under its mutex, without touching the
 * container.
 */
#include "manager/bootstrap/http_policy_reader.h"

#include "providers/config.h"
#include "providers/setup.h"

#include <QMutexLocker>

namespace tovrin {

const Provider<HttpPolicySnapshot> httpPolicyProvider(QStringLiteral("httpPolicyProvider"), [](Ref &ref) {
    HttpPolicySnapshot state;
    state.running = ref.watch(isStartProvider);
    state.suspended = ref.watch(suspendProvider);
    state.mixedPort = static_cast<int>(ref.watch(patchClashConfigProvider).mixedPort);
    state.credentials = ref.watch(networkSettingProvider).authentication.credentials();
    state.checkCertificate = ref.watch(appSettingProvider).checkCertificate;
    return state;
});

std::shared_ptr<ContainerProxyReader> ContainerProxyReader::follow(ProviderContainer &container)
{
    auto reader = std::make_shared<ContainerProxyReader>();
    // The reader owns the subscription, so a callback holding a strong pointer could keep the
    // reader alive through itself. The weak one lets it end with its last owner.
    std::weak_ptr<ContainerProxyReader> weak = reader;
    reader->subscription_ = container.listen(httpPolicyProvider,
        [weak](const HttpPolicySnapshot &next) {
            if (const auto target = weak.lock()) {
                target->update(next);
            }
        },
        {.fireImmediately = true});
    return reader;
}

void ContainerProxyReader::update(HttpPolicySnapshot next)
{
    QMutexLocker lock(&mutex_);
    snapshot_ = std::move(next);
}

HttpPolicySnapshot ContainerProxyReader::snapshot() const
{
    QMutexLocker lock(&mutex_);
    return snapshot_;
}

bool ContainerProxyReader::isProxyRunning() const
{
    // One copy serves both flags; two separate calls could straddle an update.
    const HttpPolicySnapshot state = snapshot();
    return state.running && !state.suspended;
}

QStringList ContainerProxyReader::inboundCredentials() const
{
    return snapshot().credentials;
}

int ContainerProxyReader::mixedPort() const
{
    return snapshot().mixedPort;
}

bool ContainerProxyReader::checkCertificate() const
{
    return snapshot().checkCertificate;
}

} // namespace tovrin
