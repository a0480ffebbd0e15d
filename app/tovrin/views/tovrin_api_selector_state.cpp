/*
 * Turns the configured API routes into rows for QML and stores the one picked. attach builds
 * routes_ from candidates_ in the same order, and select uses the row's index to look up
 * candidates_, so the two lists must stay aligned. The chosen signal waits until the configuration
 * has finished storing.
 */
#include "tovrin/views/tovrin_api_selector_state.h"

#include <QUrl>
#include <QVariantMap>

#include <utility>

namespace tovrin {

QString routeHostOf(const QString &candidate)
{
    // Text without a scheme parses as a path with an empty host, so it comes back unchanged.
    const QUrl url(candidate, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url.host() : candidate;
}

bool isActiveRoute(const QString &candidate, const QString &activeApi)
{
    const auto stored = [](const QString &text) {
        QString cleaned = text.trimmed();
        // One slash goes at most: "a//" becomes "a/", which still differs from "a".
        if (cleaned.endsWith(QLatin1Char('/'))) {
            cleaned.chop(1);
        }
        return cleaned;
    };
    return stored(candidate) == stored(activeApi);
}

TovrinApiSelectorState::TovrinApiSelectorState(QObject *parent)
    : TovrinFormState(parent)
{
}

void TovrinApiSelectorState::attach(ProviderContainer &container)
{
    TovrinFormState::attach(container);
    const TovrinConfig *config = client().config;
    if (config == nullptr) {
        return;
    }
    candidates_ = config->apiCandidates();
    routes_.clear();
    for (qsizetype i = 0; i < candidates_.size(); ++i) {
        routes_.append(QVariantMap{
            {QStringLiteral("number"), static_cast<int>(i + 1)},
            {QStringLiteral("host"), routeHostOf(candidates_[i])},
            {QStringLiteral("active"), isActiveRoute(candidates_[i], config->activeApi())},
        });
    }
    Q_EMIT routesChanged();
}

void TovrinApiSelectorState::select(int index)
{
    TovrinConfig *config = client().config;
    if (config == nullptr || index < 0 || index >= candidates_.size()) {
        return;
    }
    (void)finishSelect(this, config->setActiveApi(candidates_[index]));
}

QCoro::Task<> TovrinApiSelectorState::finishSelect(QPointer<TovrinApiSelectorState> self, QCoro::Task<void> store)
{
    co_await std::move(store);
    // The dialog may have been destroyed during the store; the QPointer is null then and no signal
    // is sent.
    if (self) {
        Q_EMIT self->chosen();
    }
}

} // namespace tovrin
