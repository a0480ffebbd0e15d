/*
 * Declares the QML singleton that supplies display texts, a glyph and tone colours. One macro list
 * of names drives the plain texts: it is expanded here into properties and into getter
 * declarations, and once more in the source file into the getter bodies. Texts made in another way
 * are declared by hand beside it.
 */
#pragma once

// @brief What the rule screens' QML shows besides their state: the
// catalogue's texts (typed properties that follow a change of language), the
// colours of the target kinds and the quick actions' glyph.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Forward declarations are enough, as create() only takes pointers to these types.
class QJSEngine;
class QQmlEngine;

namespace tovrin {

// To add a text, add its name here and nothing else, provided the catalogue has a method of the
// same name. Each line but the last needs its trailing backslash, or the list ends early.
#define TOVRIN_RULE_TEXTS(X)                                                                                           \
    X(addedRules)                                                                                                      \
    X(quickActions)                                                                                                    \
    X(add)                                                                                                             \
    X(selectAll)                                                                                                       \
    X(tip)                                                                                                             \
    X(confirm)                                                                                                         \
    X(matchTarget)                                                                                                     \
    X(basicInfo)                                                                                                       \
    X(proxyType)                                                                                                       \
    X(content)                                                                                                         \
    X(inputRuleContent)                                                                                                \
    X(splitStrategy)                                                                                                   \
    X(additionalParameters)                                                                                            \
    X(noResolveHostname)                                                                                               \
    X(matchSourceIp)

class RuleKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define TOVRIN_RULE_TEXT_PROPERTY(name) Q_PROPERTY(QString name READ name NOTIFY changed)
    TOVRIN_RULE_TEXTS(TOVRIN_RULE_TEXT_PROPERTY)
#undef TOVRIN_RULE_TEXT_PROPERTY
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
    /// "No Rule yet".
    Q_PROPERTY(QString noRules READ noRules NOTIFY changed)
    Q_PROPERTY(QVariant listGlyph READ listGlyph CONSTANT)

public:
    // The QML engine calls this to get the singleton, since the constructor is private. Both
    // arguments go unused because the same object is returned to every engine.
    static RuleKit *create(QQmlEngine *, QJSEngine *);

#define TOVRIN_RULE_TEXT_GETTER(name) [[nodiscard]] QString name() const;
    // The entry `confirm`, for example, becomes `QString confirm() const;`.
    TOVRIN_RULE_TEXTS(TOVRIN_RULE_TEXT_GETTER)
#undef TOVRIN_RULE_TEXT_GETTER
    [[nodiscard]] QString deleteLabel() const;
    // Built from two catalogue entries, one placed inside the other, so it does not fit the
    // one-name-one-text list.
    [[nodiscard]] QString noRules() const;
    // Holds a pointer to the glyph, not a copy. It does not depend on the language, hence a
    // constant property.
    [[nodiscard]] QVariant listGlyph() const;

    /// The colour of a RuleTone in the current theme (`dark` only makes a
    /// binding follow a change of theme).
    Q_INVOKABLE QColor toneColor(int tone, bool dark) const;

signals:
    // One signal serves all the texts, so a change of language refreshes them together. It is not
    // emitted for a change of theme, which is why toneColor() takes an argument for bindings to
    // depend on.
    void changed();

private:
    // Private so that create() stays the only way to make an instance.
    RuleKit();
};

} // namespace tovrin
