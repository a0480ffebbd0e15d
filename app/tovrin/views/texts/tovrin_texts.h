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
    PAIR(paymentDetailsCopied, "Payment details copied to clipboard", "支付信息已复制到剪贴板")                        \
    PAIR(paymentReceived, "Payment received, your plan is active", "支付成功，套餐已开通")                             \
    PAIR(waitingForPayment, "Waiting for payment", "等待付款")                                                         \
    PAIR(finishPayingOnPage, "Finish paying on the page that opened. Your plan activates automatically.",              \
        "请在打开的页面中完成支付，支付成功后将自动开通。")                                                            \
    PAIR(finishPaying, "Finish paying. Your plan activates automatically.", "请完成支付，支付成功后将自动开通。")      \
    PAIR(reopen, "Reopen", "重新打开")                                                                                 \
    PAIR(back, "Back", "返回")                                                                                         \
    PAIR(ivePaid, "I've paid", "我已完成付款")                                                                         \
    PAIR(orderCancelled, "Order cancelled", "订单已取消")                                                              \
    PAIR(paymentNotReceived, "Payment not received yet. If you've paid, it will be processed within 5 minutes.",       \
        "您还未支付，如已支付请等待，系统将会在5分钟内自动处理。")                                                     \
    PAIR(paymentMethod, "Payment method", "选择支付方式")                                                              \
    PAIR(cancel, "Cancel", "取消")                                                                                     \
    PAIR(myOrders, "My orders", "我的订单")                                                                            \
    PAIR(orderNumber, "Order #", "订单 #")                                                                             \
    PAIR(cancelOrder, "Cancel order", "取消订单")                                                                      \
    PAIR(continuePayment, "Continue payment", "继续支付")                                                              \
    PAIR(noPaymentMethods, "No payment methods available", "暂无可用的支付方式")                                       \
    PAIR(cancelThisOrder, "Cancel this order?", "确定取消该订单吗？")                                                  \
    PAIR(cancelOrderFailed, "Couldn't cancel the order. Refresh and try again", "订单取消失败，请刷新后重试")          \
    PAIR(referrals, "Referrals", "邀请奖励")                                                                           \
    PAIR(createInviteCode, "Create invite code", "生成邀请码")                                                         \
    PAIR(commissionAvailable, "Available", "可用佣金")                                                                 \
    PAIR(invited, "Invited", "已邀请")                                                                                 \
    PAIR(invitedUnit, "", " 人")                                                                                       \
    PAIR(commissionRate, "Commission", "佣金比例")                                                                     \
    PAIR(commissionPending, "Pending", "确认中")                                                                       \
    PAIR(totalEarned, "Total earned", "累计获得")                                                                      \
    PAIR(noInviteCodes, "No invite codes yet. Create one from the top right", "暂无邀请码，点击右上角生成")            \
    PAIR(myInviteCodes, "My invite codes", "我的邀请码")                                                               \
    PAIR(inviteLinkCopied, "Invite link copied", "邀请链接已复制")                                                     \
    PAIR(inviteCodeCreated, "New invite code created", "已生成新的邀请码")                                             \
    PAIR(inviteCodeFailed, "Couldn't create an invite code. Try again later", "邀请码生成失败，请稍后再试")            \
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
