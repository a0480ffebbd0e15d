#pragma once

#include "channel/method_channel.h"
#include "plugins/tray/tray_codec.h"
#include "providers/actions/serial_task_scheduler.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// What the host reports of the status-bar item.
/// `trayAvailable`: a panel's tray came (back) after it was gone; the item
/// is shown again at the next rebuild.
enum class TrayEvent { iconActivated, menuRequested, menuItemSelected, trayAvailable };

/// @brief The application's end of the "tray" channel: sends the
/// description only when it changed, keeps the title on its own light
/// call, and turns the host's calls into events and menu callbacks.
///
/// Every call is one step of a single chain; a failed step blocks none
/// after it. The messenger must outlive it. UI thread only.
class Tray : public QObject {
    Q_OBJECT

public:
    static constexpr auto channelName = "tray";

    /// Reads one asset's bytes: none when it does not exist, throws on any
    /// other failure. By default from the application's resources (":/").
    using AssetReader = std::function<std::optional<QByteArray>(const QString &asset)>;

    explicit Tray(BinaryMessenger &messenger, AssetReader readAsset = {});
    ~Tray() override;

    QCoro::Task<void> show(TrayDescription description);
    QCoro::Task<void> setTitle(QString title);
    QCoro::Task<void> openMenu();

    /// The asset of one scale: the path itself at 1, else the same file in
    /// the "<scale>x" folder beside it (assets/a.png at 2 is assets/2.0x/a.png).
    [[nodiscard]] static QString variantAsset(const QString &asset, double scale);
    /// The stable id the host keys the item by: the executable's base name.
    [[nodiscard]] static QString stableId();

    [[nodiscard]] bool shown() const { return shown_; }
    [[nodiscard]] const QString &title() const { return title_; }
    [[nodiscard]] const QHash<qint64, TrayMenuItem> &items() const { return items_; }

signals:
    void event(tovrin::TrayEvent event);
    /// `shown()` changed: a show the host took or refused, or the panel's
    /// tray went away.
    void shownChanged(bool shown);

private:
    QCoro::Task<void> showStep(TrayDescription description);
    QCoro::Task<void> titleStep();
    QCoro::Task<void> openMenuStep();
    [[nodiscard]] QVariantList iconReps(const QString &asset) const;
    void onPlatformCall(const MethodCall &call, const MethodReply &reply);
    void setShown(bool shown);

    MethodChannel channel_;
    AssetReader readAsset_;
    SerialTaskScheduler chain_;
    QHash<qint64, TrayMenuItem> items_;
    std::optional<QByteArray> lastJson_;
    QString title_;
    QString pendingTitle_;
    bool shown_ = false;
    /// Cleared when the tray goes, for a title step that waits a turn.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The process-wide `Tray.instance`; null until the shell installs it.
[[nodiscard]] Tray *trayInstance();
void installTray(Tray *tray);

} // namespace tovrin
