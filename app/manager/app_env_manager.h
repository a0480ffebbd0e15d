#pragma once

#include "state/provider_container.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class GlobalState;

/// @brief What the outermost layer marks the whole application with: in
/// safe mode the text "SAFE MODE" of the corner banner (AppEnvBanner), else
/// nothing. Follows the safe-mode flag of the engine's container (or of the
/// one it is given) for as long as it lives.
class AppEnvManager : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    /// Empty without a banner.
    Q_PROPERTY(QString bannerMessage READ bannerText NOTIFY bannerMessageChanged)
    /// Whether the text runs right to left, which puts the banner's corner
    /// on the left.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rightToLeftChanged)

public:
    explicit AppEnvManager(QObject *parent = nullptr);
    /// The container must outlive the manager.
    explicit AppEnvManager(ProviderContainer &container, QObject *parent = nullptr);
    ~AppEnvManager() override;
    AppEnvManager(const AppEnvManager &) = delete;
    AppEnvManager &operator=(const AppEnvManager &) = delete;

    void classBegin() override { }
    void componentComplete() override;

    /// The banner's text in safe mode, else none. The build environment
    /// must have been set: reading it earlier is a fault of start-up
    /// (std::logic_error).
    [[nodiscard]] static std::optional<QString> bannerMessage(const GlobalState &global, bool safeMode);
    [[nodiscard]] QString bannerText() const { return banner_.value_or(QString()); }
    [[nodiscard]] bool rightToLeft() const;

signals:
    void bannerMessageChanged();
    void rightToLeftChanged();

private:
    void follow(ProviderContainer &container);
    void update();

    ProviderContainer *container_ = nullptr;
    ProviderSubscription subscription_;
    std::optional<QString> banner_;
};

} // namespace tovrin
