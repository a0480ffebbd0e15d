#pragma once

#include <QObject>

#include <memory>

namespace tovrin {

/// @brief Where the host learns whether the user lets it read Wi-Fi names,
/// as a status value of the system's location service: 0 not determined,
/// 1 restricted, 2 denied, 3 authorised always, 4 authorised when in use.
/// Other values may come from newer systems.
class LocationAuthorization : public QObject {
    Q_OBJECT
public:
    static constexpr int notDetermined = 0;
    static constexpr int restricted = 1;
    static constexpr int denied = 2;
    static constexpr int authorizedAlways = 3;
    static constexpr int authorizedWhenInUse = 4;

    using QObject::QObject;

    [[nodiscard]] virtual int status() const = 0;
    /// Asks the user; the decision arrives later through `statusChanged`.
    virtual void requestWhenInUseAuthorization() = 0;

    /// The channel's permission code of a status: 0 allowed, 1 still to be
    /// asked, 2 refused.
    [[nodiscard]] static int permissionCode(int status);

Q_SIGNALS:
    /// The system reports its status (not necessarily a different one).
    void statusChanged(int status);
};

/// @brief Linux reveals Wi-Fi names without any location permission: the
/// status is always "authorised when in use", and nothing is ever asked.
class LinuxLocationAuthorization final : public LocationAuthorization {
public:
    using LocationAuthorization::LocationAuthorization;

    [[nodiscard]] int status() const override { return authorizedWhenInUse; }
    void requestWhenInUseAuthorization() override { }
};

} // namespace tovrin
