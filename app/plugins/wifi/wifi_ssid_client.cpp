/*
 * Asks the host for the current Wi-Fi name and its permission state, one channel call per
 * question. Both permission calls pass their answer through decodePermission, and the factory
 * picks this client only when there is a messenger to talk through.
 */
#include "plugins/wifi/wifi_ssid_client.h"

#include "base/platform_exception.h"

namespace tovrin {

WifiSsidClient::WifiSsidClient(BinaryMessenger &messenger)
    : channel_(messenger, QString::fromLatin1(kWifiSsidChannel))
{
}

QCoro::Task<std::optional<QString>> WifiSsidClient::getSsid()
{
    const QVariant answer = co_await channel_.invokeMethod(QStringLiteral("getSsid"));
    // A null answer becomes no name, while an empty string from the host still counts as a name.
    if (answer.isNull()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<WifiSsidPermission> WifiSsidClient::checkPermission()
{
    const QVariant answer = co_await channel_.invokeMethod(QStringLiteral("checkPermission"));
    co_return decodePermission(answer);
}

QCoro::Task<WifiSsidPermission> WifiSsidClient::requestPermission()
{
    const QVariant answer = co_await channel_.invokeMethod(QStringLiteral("requestPermission"));
    co_return decodePermission(answer);
}

WifiSsidPermission WifiSsidClient::decodePermission(const QVariant &code)
{
    if (code.isNull()) {
        return WifiSsidPermission::denied;
    }
    bool isInteger = false;
    const qlonglong value = code.toLongLong(&isInteger);
    // toLongLong also converts booleans and numeric text, so true would pass as 1 and read as
    // denied; the type check sends such values to the exception. Reading 64 bits keeps 4294967296
    // from wrapping to 0, which means granted.
    const bool integral = code.typeId() == QMetaType::Int || code.typeId() == QMetaType::LongLong;
    if (isInteger && integral) {
        switch (value) {
        case 0:
            return WifiSsidPermission::granted;
        case 1:
            return WifiSsidPermission::denied;
        case 2:
            return WifiSsidPermission::permanentlyDenied;
        default:
            break;
        }
    }
    throw PlatformException(QStringLiteral("INVALID_PERMISSION_STATE"),
        QStringLiteral("Native wifi_ssid returned an invalid permission state."), code);
}

std::shared_ptr<WifiSsidManager> makeWifiSsidManager(BinaryMessenger *messenger)
{
    if (messenger == nullptr) {
        return std::make_shared<NoWifiSsidManager>();
    }
    return std::make_shared<WifiSsidClient>(*messenger);
}

} // namespace tovrin
