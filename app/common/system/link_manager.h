#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tovrin {

/// @brief The deep links the operating system hands the application.
/// The shell pushes every link it receives (open-URL events, the command
/// line); listeners connect to linkReceived.
class AppLinkStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The process-wide stream of the platform.
    static AppLinkStream &platform();

    void push(const QUrl &link) { emit linkReceived(link); }

signals:
    void linkReceived(const QUrl &link);
};

/// @brief Passes on the subscription URL of "install-config" deep links; the
/// root view asks the user before adding anything.
class LinkManager {
public:
    using StreamSource = std::function<AppLinkStream *()>;
    using InstallConfig = std::function<void(const QString &url)>;

    /// Listens to the platform's stream.
    LinkManager();
    explicit LinkManager(StreamSource source);
    ~LinkManager();
    LinkManager(const LinkManager &) = delete;
    LinkManager &operator=(const LinkManager &) = delete;

    /// The global `linkManager`.
    static LinkManager &instance();

    /// Starts listening, replacing any earlier listening, so that no link is
    /// handled twice.
    void initAppLinksListen(InstallConfig onInstallConfig);
    /// Stops listening.
    void destroy();
    [[nodiscard]] bool isListening() const;

    /// Logs the link by its scheme and host only (the URL inside carries
    /// tokens and passwords) and calls back with its subscription URL.
    static void handle(const QUrl &link, const InstallConfig &onInstallConfig);
    /// The trimmed, non-empty "url" query value of a link of the
    /// application's own scheme whose host is "install-config"; no value
    /// otherwise.
    [[nodiscard]] static std::optional<QString> installConfigUrl(const QUrl &link);
    /// Whether the link has the application's own scheme (any letter case).
    [[nodiscard]] static bool isOwnScheme(const QUrl &link);

    /// The scheme of the application's own links.
    static constexpr const char *kAppLinkScheme = "tovrin";

private:
    StreamSource source_;
    QMetaObject::Connection subscription_;
};

/// The global `linkManager`.
inline LinkManager &linkManager()
{
    return LinkManager::instance();
}

} // namespace tovrin
