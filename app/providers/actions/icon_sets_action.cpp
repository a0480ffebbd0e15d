/*
 * Refreshes an icon set from its URL and stores the result through the live list. sync reads the
 * stored set, downloads and parses, then reads the stored set again, so that changes made during
 * the download can be told apart from what the caller passed in. ActionAlive is checked after
 * these waits, before the action is used again.
 */
#include "providers/actions/icon_sets_action.h"

#include "base/message_exception.h"
#include "base/versions.h"
#include "common/net/request.h"
#include "database/daos.h"
#include "database/optimistic_writes.h"
#include "database/record_lists.h"
#include "l10n/app_localizations.h"
#include "providers/actions/live_list_read.h"

namespace tovrin {

const NotifierProvider<IconSetsAction> iconSetsActionProvider(QStringLiteral("iconSetsActionProvider"));

QCoro::Task<IconSet> IconSetsAction::sync(IconSet iconSet)
{
    const IconSet given = iconSet;
    const auto alive = alive_.flag();
    QCoro::Task<std::optional<IconSet>> firstReading = stored(given.id);
    const std::optional<IconSet> first = co_await std::move(firstReading);
    ActionAlive::require(alive);
    QCoro::Task<ParsedIconSet> downloading = download(given.url);
    const ParsedIconSet parsed = co_await std::move(downloading);
    ActionAlive::require(alive);
    IconSet next = given;
    // A set that was not stored beforehand skips the second reading and is stored with the
    // caller's id, order and name.
    if (first) {
        QCoro::Task<std::optional<IconSet>> secondReading = stored(given.id);
        const std::optional<IconSet> second = co_await std::move(secondReading);
        ActionAlive::require(alive);
        if (!second) {
            // Deleted while the download ran: storing would bring it back.
            co_return given;
        }
        if (second->url != first->url) {
            // Re-pointed meanwhile: this download is of an address no
            // longer wanted.
            co_return *second;
        }
        next.id = second->id;
        next.order = second->order;
        // The stored name wins only if the caller brought no rename of its own. Given "A" over a
        // stored "A" that became "B" meanwhile, "B" is kept; given "C" over a stored "A", "C" is
        // kept.
        if (given.name == first->name) {
            next.name = second->name;
        }
    }
    next.lastUpdateTime = DateTime::now();
    next.icons = parsed.icons;
    co_return put(next);
}

QCoro::Task<ParsedIconSet> IconSetsAction::download(QString url)
{
    const QString address = url;
    QCoro::Task<HttpResponse> downloading = request().getTextResponseForUrl(address);
    const HttpResponse response = co_await std::move(downloading);
    co_return parse(response.text());
}

ParsedIconSet IconSetsAction::parse(const QString &text)
{
    try {
        // Errors other than FormatError pass through unchanged.
        return parseIconSet(text);
    } catch (const FormatError &) {
        throw MessageException(AppLocalizations::current().invalidIconSet());
    }
}

IconSet IconSetsAction::put(const IconSet &iconSet)
{
    ref().notifier(iconSetsProvider).put(iconSet);
    return iconSet;
}

QCoro::Task<std::optional<IconSet>> IconSetsAction::stored(std::int64_t id)
{
    ProviderContainer &container = ref().container();
    // A loaded list settles the question alone: an id missing from it counts as deleted, without a
    // look at the database.
    if (const auto held = heldList<IconSet>(container, iconSetsProvider)) {
        co_return entryWithId(*held, id);
    }
    Database *db = ref().read(profileDatabaseProvider);
    const Query<IconSet> query = db->iconSetsDao().query();
    QCoro::Task<QList<IconSet>> reading = query.get();
    const QList<IconSet> rows = co_await std::move(reading);
    co_return entryWithId(rows, id);
}

} // namespace tovrin
