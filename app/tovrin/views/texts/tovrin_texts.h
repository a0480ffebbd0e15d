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
    PAIR(tagline, "Fast, reliable network relay optimized for users in China",                                         \
        "专为中国用户优化加速的优质网络中继服务")                                                                      \
    PAIR(logIn, "Log in", "登入")                                                                                      \
    PAIR(signUp, "Sign up", "注册账号")                                                                                \
    PAIR(forgotPassword, "Forgot password", "忘记密码")                                                                \
    PAIR(emailLabel, "Email", "邮箱")                                                                                  \
    PAIR(passwordLabel, "Password", "密码")                                                                            \
    PAIR(enterEmail, "Enter your email address", "请输入邮箱地址")                                                     \
    PAIR(enterValidEmail, "Enter a valid email address", "请输入有效的邮箱地址")                                       \
    PAIR(enterPassword, "Enter your password", "请输入密码")                                                           \
    PAIR(showPassword, "Show password", "显示密码")                                                                    \
    PAIR(hidePassword, "Hide password", "隐藏密码")                                                                    \
    PAIR(chooseRoute, "Choose server route", "选择服务器线路")                                                         \
    PAIR(noRoutes, "No routes yet. Tap \"Auto select\" to fetch them again",                                           \
        "暂未获取到线路，请点击“自动优选”重新获取")                                                                    \
    PAIR(routePrefix, "Route ", "线路 ")                                                                               \
    PAIR(autoSelect, "Auto select", "自动优选")                                                                        \
    PAIR(close, "Close", "关闭")                                                                                       \
    PAIR(switchedFastest, "Switched to the fastest route", "已切换至最快线路")                                         \
    PAIR(createAccount, "Create account", "创建账户")                                                                  \
    PAIR(confirmPassword, "Confirm password", "确定密码")                                                              \
    PAIR(inviteCodeLabel, "Invite code", "邀请码")                                                                     \
    PAIR(inviteCodeOptional, "Invite code (optional)", "邀请码(非必填)")                                               \
    PAIR(create, "Create", "创建")                                                                                     \
    PAIR(agreeTerms, "By signing up you agree to the Terms of Service", "注册即代表同意《用户协议》")                  \
    PAIR(allowedDomains, "Only these email domains are allowed: ", "仅支持以下邮箱后缀：")                             \
    PAIR(domainJoiner, ", ", "、")                                                                                     \
    PAIR(enterEmailCode, "Enter the email verification code", "请输入邮箱验证码")                                      \
    PAIR(passwordTooShort, "Password must be at least 8 characters", "密码长度不能少于 8 位")                          \
    PAIR(passwordsDiffer, "Passwords don't match", "两次输入的密码不一致")                                             \
    PAIR(enterInviteCode, "Enter an invite code", "请输入邀请码")                                                      \
    PAIR(codeSentCheck, "A verification code was sent to your email", "验证码已发送至您的邮箱，请查收")                \
    PAIR(codeSent, "A verification code was sent to your email", "验证码已发送至您的邮箱")                             \
    PAIR(codeSendFailed, "Couldn't send the code. Try again later", "验证码发送失败，请稍后再试")                      \
    PAIR(resetPasswordTitle, "Reset password", "找回密码")                                                             \
    PAIR(resetPassword, "Reset password", "重置密码")                                                                  \
    PAIR(newPassword, "New password", "新密码")                                                                        \
    PAIR(confirmNewPassword, "Confirm new password", "确认新密码")                                                     \
    PAIR(passwordResetDone, "Password reset. Log in with your new password", "密码重置成功，请使用新密码登录")         \
    PAIR(passwordResetFailed, "Couldn't reset the password. Check the code and try again",                             \
        "密码重置失败，请检查验证码后重试")                                                                            \
    PAIR(emailCodeLabel, "Email code", "邮箱验证码")                                                                   \
    PAIR(getCode, "Get code", "获取验证码")                                                                            \
    PAIR(resendInPrefix, "Resend in ", "")                                                                             \
    PAIR(resendInSuffix, "s", "s 后重发")                                                                              \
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
    WORD(brandFullName, "Tovrin VPN")                                                                                  \
    WORD(rowSeparator, "|")                                                                                            \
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
