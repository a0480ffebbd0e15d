#pragma once

// @brief The bookkeeping of a selection sheet: which items of the owner's
// sections are still offered, which are leaving after their pick and which
// have gone, what a query leaves, whether the search field shows, and when
// the sheet closes itself.

#include "common/ui_text/search.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

/// One item of a selection sheet: its identity, the value reported when it
/// is picked, its label and an optional second line.
struct SelectionItem {
    QString key;
    QVariant value;
    QString label;
    std::optional<QString> subtitle;

    bool operator==(const SelectionItem &) const = default;
};

/// A titled (or untitled) group of items, in display order.
struct SelectionSection {
    std::optional<QString> title;
    QList<SelectionItem> items;

    bool operator==(const SelectionSection &) const = default;
};

class SelectionSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The owner's sections: a list of {title, items: [{key, value, label,
    /// subtitle}]}; a title or subtitle that is empty or missing is none.
    Q_PROPERTY(QVariantList sections READ sectionsVariant WRITE setSectionsVariant NOTIFY sectionsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    /// The sections to show, without the items that are leaving (the list
    /// animates those out): [{key, title, items: [{key, value, label,
    /// subtitle}]}].
    Q_PROPERTY(QVariantList shownSections READ shownSections NOTIFY changed)
    Q_PROPERTY(bool searchOffered READ searchOffered NOTIFY changed)
    /// A query that leaves nothing: the empty state shows.
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)

public:
    /// Search from this many items in all, before any filtering.
    static constexpr int searchThreshold = 10;
    /// The leave animation of a picked item.
    static constexpr int leaveMs = 300;

    explicit SelectionSheetState(QObject *parent = nullptr);

    void setSections(QList<SelectionSection> sections);
    [[nodiscard]] const QList<SelectionSection> &sections() const { return sections_; }
    [[nodiscard]] QVariantList sectionsVariant() const;
    void setSectionsVariant(const QVariantList &sections);
    [[nodiscard]] QString query() const { return queryText_; }
    void setQuery(const QString &text);

    /// The owner's sections without the gone items and, while a query has
    /// terms, without the items whose label and subtitle do not match it;
    /// sections left empty are dropped. Leaving items are still there.
    [[nodiscard]] QList<SelectionSection> matchingSections() const;
    [[nodiscard]] QVariantList shownSections() const;
    [[nodiscard]] bool searchOffered() const;
    [[nodiscard]] bool showsEmpty() const;
    [[nodiscard]] bool isLeaving(const QString &key) const { return leaving_.contains(key); }
    [[nodiscard]] bool isGone(const QString &key) const { return gone_.contains(key); }

    /// A pick: reports the item, then either asks to close the sheet (when
    /// nothing else is left to pick) or lets the item leave. Answers
    /// whether the sheet closes. An unknown or already picked key does
    /// nothing.
    Q_INVOKABLE bool select(const QString &key);
    /// The leave animation of `key` ended: it is gone for good.
    void handleLeft(const QString &key);
    /// The sheet went away: pending leaves change nothing any more.
    Q_INVOKABLE void close();

signals:
    void sectionsChanged();
    void changed();
    /// A picked item's value, once per pick.
    void selected(const QVariant &value);
    void closeRequested();

private:
    [[nodiscard]] const SelectionItem *find(const QString &key) const;

    QList<SelectionSection> sections_;
    QSet<QString> gone_;
    QSet<QString> leaving_;
    QString queryText_;
    SearchQuery query_;
    bool closed_ = false;
};

} // namespace tovrin
