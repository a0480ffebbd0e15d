/*
 * Holds the wording of the service screens in one macro list and turns it into the static getters
 * of a class. The list takes two macros as parameters and applies one to each bilingual row and
 * the other to each fixed word, so whoever expands it decides what a row becomes: a declaration
 * here, a function body in the source file. Several rows are fragments that a caller joins around
 * a value, so their leading and trailing spaces count: "Expires ", a date, " · ", 12 and " days
 * left" together read as one line. The class keeps no state, and a getter builds its string on
 * each call.
 */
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
    PAIR(finishPayingPageNotOpened,                                                                                    \
        "The payment page did not open. Use \"Reopen\" to try again or to copy its link, then finish paying in a "     \
        "browser. Your plan activates automatically.",                                                                 \
        "支付页面未能打开。请点击“重新打开”重试或复制链接，在浏览器中完成支付，支付成功后将自动开通。")                \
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
    PAIR(chooseAPlan, "Choose a plan", "选择订阅")                                                                     \
    PAIR(pickPlanSubtitle, "Pick the plan that suits you", "选择我们为你挑选的订阅方式")                               \
    PAIR(next, "Next", "下一步")                                                                                       \
    PAIR(noPlans, "No plans available", "没有可以购买的订阅")                                                          \
    PAIR(gbData, " GB data", " GB 流量")                                                                               \
    PAIR(devicesUnit, " devices", " 台设备")                                                                           \
    PAIR(priceFrom, "from", "起")                                                                                      \
    PAIR(billingPeriod, "Billing period", "选择周期")                                                                  \
    PAIR(haveCoupon, "Have a coupon?", "有优惠券吗？")                                                                 \
    PAIR(enterCoupon, "Enter coupon code", "输入优惠券码")                                                             \
    PAIR(couponHint, "A valid coupon is applied automatically when you order.",                                        \
        "如果优惠券有效，下单时将会被自动应用。")                                                                      \
    PAIR(couponAppliedOpen, "Applied \"", "已使用「")                                                                  \
    PAIR(couponAppliedMiddle, "\", ", "」，立减 ")                                                                     \
    PAIR(couponAppliedClose, " off", "")                                                                               \
    PAIR(applyCoupon, "Apply", "验证")                                                                                 \
    PAIR(priceLabel, "Price", "产品价格")                                                                              \
    PAIR(discountLabel, "Discount", "优惠金额")                                                                        \
    PAIR(feeLabel, "Fee", "手续费")                                                                                    \
    PAIR(toPay, "To pay", "还需支付")                                                                                  \
    PAIR(placeOrder, "Place order", "创建订单")                                                                        \
    PAIR(monthUnit, "month", "个月")                                                                                   \
    PAIR(monthsUnit, "months", "个月")                                                                                 \
    PAIR(bestValue, "Best value", "最划算")                                                                            \
    PAIR(chooseMethod, "Choose a payment method", "请选择支付方式")                                                    \
    PAIR(notice, "Notice", "提示")                                                                                     \
    PAIR(unpaidOrderAsk, "You have an unpaid order. Continue paying it?", "你还有未支付的订单，是否继续支付？")        \
    PAIR(continueAction, "Continue", "继续")                                                                           \
    PAIR(unpaidCancelled, "The unpaid order was cancelled. Please continue", "未支付订单已取消，请继续操作")           \
    PAIR(unpaidCancelFailed, "Couldn't cancel the unpaid order. No new order was placed",                              \
        "未能取消未支付订单，未创建新订单")                                                                            \
    PAIR(myAccount, "My account", "我的账号")                                                                          \
    PAIR(accountLoadFailed, "Could not load account: ", "无法获取账户信息：")                                          \
    PAIR(switchRoute, "Switch server route", "切换服务器线路")                                                         \
    PAIR(logOutShort, "Log out", "登出")                                                                               \
    PAIR(logOut, "Log out", "退出登录")                                                                                \
    PAIR(logOutAsk, "Logging out removes the subscription from this device. Log out?",                                 \
        "登出后将移除本设备上的订阅，确定登出吗？")                                                                    \
    PAIR(joined, "Joined ", "注册于 ")                                                                                 \
    PAIR(currentPlan, "Current plan", "当前订阅")                                                                      \
    PAIR(noSubscription, "No subscription", "暂无订阅")                                                                \
    PAIR(buyPlan, "Buy a plan", "购买订阅")                                                                            \
    PAIR(renew, "Renew", "续费")                                                                                       \
    PAIR(buyPlanHint, "Buy a plan to connect with one tap", "购买订阅后即可一键连接")                                  \
    PAIR(remainingSuffix, "  remaining", "  剩余流量")                                                                 \
    PAIR(usedPrefix, "Used ", "已用 ")                                                                                 \
    PAIR(noExpiry, "No expiry", "长期有效")                                                                            \
    PAIR(expiredRenew, "Expired, please renew", "已过期，请续费")                                                      \
    PAIR(expiresPrefix, "Expires ", "")                                                                                \
    PAIR(expiresMiddle, " · ", " 到期 · 剩余 ")                                                                        \
    PAIR(daysLeftSuffix, " days left", " 天")                                                                          \
    PAIR(advancedSettings, "Advanced settings", "高级设置")                                                            \
    PAIR(currentVersion, "Version", "当前版本")                                                                        \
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
    PAIR(autoSelectNode, "Auto select", "自动选择")                                                                    \
    PAIR(downloadLabel, "Download", "下载")                                                                            \
    PAIR(uploadLabel, "Upload", "上传")                                                                                \
    PAIR(latencyLabel, "Latency", "延迟")                                                                              \
    PAIR(connectingEllipsis, "Connecting…", "连接中…")                                                                 \
    PAIR(notConnected, "Not connected", "未连接")                                                                      \
    PAIR(disconnectAction, "Disconnect", "断开连接")                                                                   \
    PAIR(connectAction, "Connect", "连接")                                                                             \
    PAIR(connectedLabel, "Connected", "已连接")                                                                        \
    PAIR(hereLocation, "Location", "当前位置")                                                                         \
    PAIR(updateAvailable, "Update available", "发现新版本")                                                            \
    PAIR(updateOutSuffix, " is out. Update to get the latest version.", " 已发布，建议更新到最新版本。")               \
    PAIR(updateAction, "Update", "立即更新")                                                                           \
    PAIR(later, "Later", "稍后")                                                                                       \
    PAIR(connectingCaption, "Connecting", "连接中")                                                                    \
    PAIR(disconnectingCaption, "Disconnecting", "断开中")                                                              \
    PAIR(connectedChipPrefix, "Connected  ", "已连接  ")                                                               \
    PAIR(ruleMode, "Rule mode", "规则模式")                                                                            \
    PAIR(globalMode, "Global mode", "全局模式")                                                                        \
    WORD(stateOn, "ON")                                                                                                \
    WORD(stateOff, "OFF")                                                                                              \
    WORD(vpnServer, "VPN Server")                                                                                      \
    WORD(brandName, "Tovrin")                                                                                          \
    WORD(brandFullName, "Tovrin VPN")                                                                                  \
    WORD(rowSeparator, "|")                                                                                            \
    WORD(mbpsUnit, " Mbps")                                                                                            \
    WORD(summaryJoiner, " · ")                                                                                         \
    WORD(trafficJoiner, " / ")                                                                                         \
    WORD(versionPrefix, "v")                                                                                           \
    WORD(brandVpn, "VPN")                                                                                              \
    WORD(perSecond, "/s")                                                                                              \
    WORD(msUnit, "ms")                                                                                                 \
    WORD(noDelay, "-")

namespace tovrin {

/// @brief The texts of the service screens, each in the language `tr` picks
/// at the moment it is read.
class TovrinTexts {
public:
// Only the key is used for a declaration; both texts are dropped here and reach the program
// through the function body. Two rows may share a text in one language and differ in the other:
// `logOutShort` and `logOut` are both "Log out" in English but 登出 and 退出登录 in Chinese, so merging
// them would change the Chinese screen. The reverse holds for `monthUnit` and `monthsUnit`, which
// differ only in English.
#define TOVRIN_TEXT_PAIR_GETTER(key, english, chinese) [[nodiscard]] static QString key();
// The declaration has the same form as that of a bilingual row, so a key can move between the two
// kinds of row without a change to its callers. Such a move must also add or drop an argument,
// since a word row has two and a bilingual row three.
#define TOVRIN_TEXT_WORD_GETTER(key, text) [[nodiscard]] static QString key();
    // Each key becomes a member function name, so it must be unique across both kinds of row and
    // cannot be a C++ keyword; a repeated key fails to compile as a redeclaration. Commas inside
    // the quoted texts do not split the macro arguments, and a long text may be written as
    // adjacent literals, as `finishPayingPageNotOpened` does. Every row but the last needs its
    // trailing backslash. A line comment inside the list would swallow all rows after it, because
    // the lines are joined before comments are removed.
    TOVRIN_SERVICE_TEXTS(TOVRIN_TEXT_PAIR_GETTER, TOVRIN_TEXT_WORD_GETTER)
#undef TOVRIN_TEXT_PAIR_GETTER
#undef TOVRIN_TEXT_WORD_GETTER
};

} // namespace tovrin
