#pragma once

#include <QString>

// Every text of the service screens, as (key, English, Chinese) pairs, and
// the words that stay the same in both languages as (key, text). The
// getters of TovrinTexts and the properties of its QML face are expanded
// from this one list, so a screen cannot show a text the table lacks.
#define TOVRIN_SERVICE_TEXTS(PAIR, WORD)                                                                               \
    PAIR(retry, "Retry", "重试")                                                                                       \
    PAIR(syncingSubscription, "Syncing your subscription, try again in a moment", "正在同步订阅，请稍候再试")          \
    PAIR(timeout, "Timeout", "超时")                                                                                   \
    PAIR(noOrders, "No orders yet", "暂无订单")                                                                        \
    PAIR(noServers, "No servers yet. Log in and sync your subscription first", "暂无节点，请先登录并同步订阅")         \
    PAIR(chooseServer, "Choose server", "选择节点")                                                                    \
    PAIR(testLatency, "Test latency", "测试延迟")                                                                      \
    PAIR(searchServers, "Search servers", "搜索节点")                                                                  \
    PAIR(noMatchingServers, "No matching servers", "没有匹配的节点")                                                   \
    PAIR(picksFastestRoute, "Picks the fastest route", "自动选择最优线路")                                             \
    PAIR(switchesOverOnFailure, "Switches over when a route fails", "线路故障时自动切换")                              \
    PAIR(routeGroup, "Route group", "线路组")                                                                          \
    WORD(stateOn, "ON")                                                                                                \
    WORD(stateOff, "OFF")                                                                                              \
    WORD(vpnServer, "VPN Server")                                                                                      \
    WORD(brandName, "Tovrin")                                                                                          \
    WORD(brandVpn, "VPN")

namespace tovrin {

/// @brief The texts of the service screens, each in the language `tr` picks
/// at the moment it is read.
class TovrinTexts {
public:
#define TOVRIN_TEXT_PAIR_GETTER(key, english, chinese) [[nodiscard]] static QString key();
#define TOVRIN_TEXT_WORD_GETTER(key, text) [[nodiscard]] static QString key();
    TOVRIN_SERVICE_TEXTS(TOVRIN_TEXT_PAIR_GETTER, TOVRIN_TEXT_WORD_GETTER)
#undef TOVRIN_TEXT_PAIR_GETTER
#undef TOVRIN_TEXT_WORD_GETTER
};

} // namespace tovrin
