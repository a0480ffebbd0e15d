#pragma once

// @brief One language's table: an entry per catalogue key.

#include "l10n/intl.h"
#include "l10n/message_catalogue.h"

#include <QString>

#include <optional>
#include <vector>

namespace tovrin {

/// A language table. An entry is a fixed text, a text with placeholders, or a
/// plural entry that picks its form for one or other itself.
class MessageLookup {
public:
    struct Entry {
        QString text;
        /// The plural entry's text for one; set only where the entry selects.
        std::optional<QString> one;
        bool selectsPlural = false;
    };

    explicit MessageLookup(QString localeName);

    void set(MessageId id, Entry entry);
    [[nodiscard]] bool contains(MessageId id) const;
    [[nodiscard]] const QString &localeName() const { return localeName_; }

    /// The entry applied to the arguments, or none without an entry.
    [[nodiscard]] std::optional<QString> evaluate(MessageId id, const intl::MessageArgs &args) const;

private:
    QString localeName_;
    std::vector<std::optional<Entry>> entries_;
};

} // namespace tovrin
