/*
 * Holds the sections of a selection sheet, filters them by a query and tracks the items already
 * picked. A picked item first sits in leaving_, which hides it from shownSections() while its
 * animation runs, and then moves to gone_, which removes it from matching as well. select()
 * reports the value and decides whether the sheet stays open for another pick; once closed_ is
 * set, further picks and pending timers have no effect.
 */
#include "views/form/selection_sheet_state.h"

#include "ui/env/motion.h"

#include <QTimer>
#include <QVariantMap>

namespace tovrin {

namespace {

// An invalid, null or empty value all become none, so an empty title counts as no title.
std::optional<QString> presentText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QVariantMap itemVariant(const SelectionItem &item)
{
    return {
        {QStringLiteral("key"), item.key},
        {QStringLiteral("value"), item.value},
        {QStringLiteral("label"), item.label},
        {QStringLiteral("subtitle"), item.subtitle ? QVariant(*item.subtitle) : QVariant()},
    };
}

} // namespace

SelectionSheetState::SelectionSheetState(QObject *parent)
    : QObject(parent)
{
}

void SelectionSheetState::setSections(QList<SelectionSection> sections)
{
    // Equal sections emit nothing. Neither leaving_ nor gone_ is reset by new ones, so an item
    // picked before stays hidden if its key comes back.
    if (sections_ == sections) {
        return;
    }
    sections_ = std::move(sections);
    emit sectionsChanged();
    emit changed();
}

QVariantList SelectionSheetState::sectionsVariant() const
{
    QVariantList out;
    for (const SelectionSection &section : sections_) {
        QVariantList items;
        for (const SelectionItem &item : section.items) {
            items.append(itemVariant(item));
        }
        out.append(QVariantMap{
            {QStringLiteral("title"), section.title ? QVariant(*section.title) : QVariant()},
            {QStringLiteral("items"), items},
        });
    }
    return out;
}

void SelectionSheetState::setSectionsVariant(const QVariantList &sections)
{
    QList<SelectionSection> next;
    for (const QVariant &entry : sections) {
        const QVariantMap map = entry.toMap();
        SelectionSection section{presentText(map.value(QStringLiteral("title"))), {}};
        for (const QVariant &itemEntry : map.value(QStringLiteral("items")).toList()) {
            const QVariantMap item = itemEntry.toMap();
            section.items.append({item.value(QStringLiteral("key")).toString(), item.value(QStringLiteral("value")),
                item.value(QStringLiteral("label")).toString(), presentText(item.value(QStringLiteral("subtitle")))});
        }
        next.append(section);
    }
    // Goes through the comparison in setSections(), so a QML binding that yields an equal list
    // again causes no update.
    setSections(std::move(next));
}

void SelectionSheetState::setQuery(const QString &text)
{
    if (queryText_ == text) {
        return;
    }
    queryText_ = text;
    query_ = SearchQuery(text);
    emit changed();
}

QList<SelectionSection> SelectionSheetState::matchingSections() const
{
    QList<SelectionSection> out;
    for (const SelectionSection &section : sections_) {
        SelectionSection kept{section.title, {}};
        for (const SelectionItem &item : section.items) {
            // Items still leaving are kept here on purpose: shownSections() hides them itself, and
            // showsEmpty() waits until they are gone.
            if (gone_.contains(item.key)) {
                continue;
            }
            if (query_.isNotEmpty() && !query_.matches({item.label, item.subtitle})) {
                continue;
            }
            kept.items.append(item);
        }
        if (!kept.items.isEmpty()) {
            out.append(kept);
        }
    }
    return out;
}

QVariantList SelectionSheetState::shownSections() const
{
    QVariantList out;
    qsizetype index = 0;
    for (const SelectionSection &section : matchingSections()) {
        QVariantList items;
        for (const SelectionItem &item : section.items) {
            if (!leaving_.contains(item.key)) {
                items.append(itemVariant(item));
            }
        }
        // Counted before the skip below, so later untitled sections keep their keys during an
        // animation: when the second of three empties, the third stays "untitled:3" while the item
        // leaves.
        ++index;
        // A section whose last item is leaving goes as a whole, so its
        // header slides out with that item.
        if (items.isEmpty()) {
            continue;
        }
        out.append(QVariantMap{
            {QStringLiteral("key"),
                section.title ? QStringLiteral("title:") + *section.title
                              : QStringLiteral("untitled:") + QString::number(index)},
            {QStringLiteral("title"), section.title.value_or(QString())},
            {QStringLiteral("items"), items},
        });
    }
    return out;
}

bool SelectionSheetState::searchOffered() const
{
    // A typed text keeps the search offered even if the sections shrink below the threshold, so
    // the user can still clear it.
    if (query_.isNotEmpty() || !queryText_.isEmpty()) {
        return true;
    }
    qsizetype count = 0;
    for (const SelectionSection &section : sections_) {
        // Counts picked items too, so picking does not make the search vanish.
        count += section.items.size();
    }
    return count >= searchThreshold;
}

bool SelectionSheetState::showsEmpty() const
{
    return query_.isNotEmpty() && matchingSections().isEmpty();
}

// The first match wins, so keys should be unique across all sections. The pointer leads into
// sections_ and is void once they are replaced.
const SelectionItem *SelectionSheetState::find(const QString &key) const
{
    for (const SelectionSection &section : sections_) {
        for (const SelectionItem &item : section.items) {
            if (item.key == key) {
                return &item;
            }
        }
    }
    return nullptr;
}

bool SelectionSheetState::select(const QString &key)
{
    const SelectionItem *item = find(key);
    if (closed_ || item == nullptr || leaving_.contains(key) || gone_.contains(key)) {
        return false;
    }
    // Copied before the signal, as a handler may replace the sections and leave the item pointer
    // dangling.
    const QVariant value = item->value;
    emit selected(value);
    // A handler may have called close(). The sheet is then done, and closeRequested() is not
    // emitted. True tells the caller that the sheet is closed.
    if (closed_) {
        return true;
    }
    // Looks at all sections and ignores the query, so items it filters out still keep the sheet
    // open. With a and b, picking a returns false; picking b next finds a leaving or gone, closes
    // and returns true.
    bool othersLeft = false;
    for (const SelectionSection &section : sections_) {
        for (const SelectionItem &each : section.items) {
            if (each.key != key && !gone_.contains(each.key) && !leaving_.contains(each.key)) {
                othersLeft = true;
            }
        }
    }
    if (!othersLeft) {
        // Nothing else to pick: close at once, without waiting for the
        // item's animation.
        closed_ = true;
        emit closeRequested();
        return true;
    }
    leaving_.insert(key);
    // With this as context the timer is dropped if the state is destroyed first; the key is
    // captured by copy.
    QTimer::singleShot(motionDuration(leaveMs), this, [this, key] { handleLeft(key); });
    emit changed();
    return false;
}

void SelectionSheetState::handleLeft(const QString &key)
{
    if (closed_ || !leaving_.remove(key)) {
        return;
    }
    gone_.insert(key);
    emit changed();
}

// Only sets the flag and emits nothing, for a sheet that is being closed from outside.
void SelectionSheetState::close()
{
    closed_ = true;
}

} // namespace tovrin
