#include "providers/app.h"

#include "base/date_time.h"
#include "enum/enum_table.h"

namespace tovrin {

const NotifierProvider<ViewSize> viewSizeProvider(QStringLiteral("viewSizeProvider"));

const Provider<double> viewWidthProvider(
    QStringLiteral("viewWidthProvider"), [](Ref &ref) { return ref.watch(viewSizeProvider).width(); });

const Provider<ViewMode> viewModeProvider(
    QStringLiteral("viewModeProvider"), [](Ref &ref) { return viewModeForWidth(ref.watch(viewWidthProvider)); });

const Provider<bool> isMobileViewProvider(
    QStringLiteral("isMobileViewProvider"), [](Ref &ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; });

ViewMode viewModeForWidth(double width)
{
    if (width <= 600) {
        return ViewMode::mobile;
    }
    if (width <= 840) {
        return ViewMode::laptop;
    }
    return ViewMode::desktop;
}

namespace {

QString loadingTagText(const LoadingTag &tag)
{
    return enumToString(tag);
}

} // namespace

const NotifierProviderFamily<LoadingTag, Loading> loadingProvider(
    QStringLiteral("loadingProvider"), ProviderLifetime::keepAlive, FamilyPrint::parenthesised, &loadingTagText);

Loading::Loading()
    : Loading([] { return DateTime::now().microsecondsSinceEpoch(); })
{
}

Loading::Loading(Clock clock)
    : clock_(std::move(clock))
{
}

Loading::~Loading() = default;

bool Loading::build()
{
    ref().onDispose([this] { cancelTimer(); });
    return false;
}

void Loading::start()
{
    cancelTimer();
    startMicros_ = clock_();
    setState(true);
}

QCoro::Task<> Loading::stop()
{
    if (!startMicros_) {
        setState(false);
        co_return;
    }
    const std::int64_t elapsedMs = (clock_() - *startMicros_) / 1000;
    if (elapsedMs >= minimumOnMs) {
        setState(false);
        co_return;
    }
    cancelTimer();
    pendingStart_ = *startMicros_;
    if (!pendingTimer_) {
        pendingTimer_ = std::make_unique<QTimer>();
        pendingTimer_->setSingleShot(true);
        pendingTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(pendingTimer_.get(), &QTimer::timeout, pendingTimer_.get(), [this] {
            // A later start owns the indicator now.
            if (startMicros_ == pendingStart_) {
                setState(false);
            }
        });
    }
    pendingTimer_->start(static_cast<int>(minimumOnMs - elapsedMs));
    co_return;
}

void Loading::cancelTimer()
{
    if (pendingTimer_) {
        pendingTimer_->stop();
    }
}

} // namespace tovrin
