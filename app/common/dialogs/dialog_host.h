#pragma once

// @brief What the dialog layer needs of the UI kit: routes, focus, floating
// alerts and the status manager. The kit implements it; tests use a fake.

#include "enum/enum.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace tovrin {

/// An element of the view tree (a QQuickItem in the kit); opaque here.
using DialogContext = QObject *;

/// A notification's button: its label and what pressing it runs.
using NotifierAction = std::pair<QString, std::function<void()>>;

/// One button of an alert: pressing it closes the alert with `result`.
struct DialogAction {
    QString label;
    QVariant result;
    bool operator==(const DialogAction &) const = default;
};

/// The kit's alert dialog.
struct CommonDialogContent {
    QString title;
    /// Shown as selectable text, so it can be copied.
    QString message;
    QList<DialogAction> actions;
    /// Input forms get the form look; messages do not.
    bool isForm = false;
    /// The confirm action is drawn as destructive.
    bool destructive = false;
    /// Text after the message, underlined in the primary colour, then the rest.
    QString emphasis;
    QString trailing;
};

/// The kit's one-field input dialog. Submit closes it with the entered text,
/// cancel with none; the validator runs on user interaction.
struct InputDialogContent {
    QString title;
    QString value;
    QString hintText;
    /// The error text of a value, or none when it passes.
    std::function<std::optional<QString>(const QString &)> validator;
    /// Hides the text, with a show and hide switch.
    bool isSecret = false;
    /// A fixed text after the input, such as a unit.
    std::optional<QString> suffixText;
    /// What Reset closes with; without it the dialog offers only Cancel.
    std::optional<QString> resetValue;
    /// At most this many user-perceived characters.
    std::optional<int> maxLength;
    /// Qt::InputMethodHints of the keyboard; URL characters when absent.
    std::optional<int> keyboardType;
    /// The caller's input formatter: a cap of this many UTF-16 code units
    /// (TextInputLimits.limit), run before the grapheme limit.
    std::optional<int> inputLengthLimit;
    /// The caller's filter of every edit, typed or pasted, run before the
    /// limits: what it drops never enters the field.
    std::function<QString(const QString &)> inputFilter;
};

/// Any other dialog: a QML component with its initial properties.
struct ComponentDialogContent {
    QUrl source;
    QVariantMap properties;
};

using DialogContent = std::variant<CommonDialogContent, InputDialogContent, ComponentDialogContent>;

/// The route an element sits in.
struct DialogRoute {
    /// An alert route or a sheet: dialogs may open above it.
    bool hostsAlerts = false;
    /// The element of the navigator that holds the route (its place in the
    /// enclosing navigator), or null.
    DialogContext navigatorElement = nullptr;
};

class DialogHost {
public:
    virtual ~DialogHost() = default;

    /// The current element of the root navigator; null before the root view exists.
    [[nodiscard]] virtual DialogContext rootNavigatorContext() const = 0;
    /// The element that has the keyboard focus, or null.
    [[nodiscard]] virtual DialogContext primaryFocus() const = 0;
    /// The route that contains the element, or none.
    [[nodiscard]] virtual std::optional<DialogRoute> routeOf(DialogContext element) const = 0;

    /// Pushes a modal alert route with the content on the context's navigator
    /// and completes with what the content pops; a tap on the scrim of a
    /// dismissible alert completes with none.
    virtual QCoro::Task<std::optional<QVariant>> showFloatingDialog(
        DialogContent content, DialogContext context, bool dismissible)
        = 0;

    /// Hands the notification to the status manager above the context; does
    /// nothing without one.
    virtual void showNotifier(
        DialogContext context, const QString &text, MessageLevel level, const std::optional<NotifierAction> &action)
        = 0;

    /// Takes a notification of that text and level back from the status
    /// manager above the context; does nothing without one.
    virtual void withdrawNotifier(DialogContext context, const QString &text, MessageLevel level)
    {
        (void)context;
        (void)text;
        (void)level;
    }
};

} // namespace tovrin
