#pragma once

// The service screens' test bench: a real screen (or kit item) in an
// offscreen window at a phone's or a desktop's size, in English or
// Simplified Chinese, light or dark; the check that every text fits; and
// the screenshots of what it shows. ServiceScreenTest puts the screen over
// the application's container on the stand-in service and core, with the
// notices, opened links and the clipboard recorded.

#include "models/theme_props.h"
#include "service_state/service_state_fixture.h"
#include "support/notice_host.h"
#include "support/text_fit.h"

#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace tovrin::test {

/// A phone's, a desktop's, the window's minimum size (380 x 400) and the
/// window's default size (440 x 600).
enum class ScreenSize { mobile, desktop, minimum, standard };

/// One way to look at a screen.
struct ScreenLook {
    ScreenSize size = ScreenSize::mobile;
    /// "en" or "zh_CN".
    QString locale = QStringLiteral("en");
    Brightness brightness = Brightness::light;
};

/// Scrolls the nearest scroller above `item` as a user would to bring all
/// of it into view; whether it then lies wholly inside the scroller's view
/// and the window (false for an item cut at the window's edge that nothing
/// scrolls).
[[nodiscard]] bool scrollsIntoWindow(QQuickItem *item);

/// Every size, language and brightness.
[[nodiscard]] std::vector<ScreenLook> everyScreenLook();

/// @brief An offscreen window that shows QML with the service screens'
/// modules, in one look at a time.
class ScreenWindow {
public:
    ScreenWindow();
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow &) = delete;
    ScreenWindow &operator=(const ScreenWindow &) = delete;

    /// Applies the look (language, colours, size), then loads `source` with
    /// its initial properties; the root item, or null with a recorded
    /// failure.
    QQuickItem *show(const QUrl &source, const ScreenLook &look, const QVariantMap &properties = {});
    /// Applies a look to what is shown (language, colours and size).
    void apply(const ScreenLook &look);
    /// Lets bindings, layouts and the first frames settle.
    void settle(int milliseconds = 150);
    /// Saves `service/<screen>[-<state>].<locale>.<size>.png`, dark screens
    /// with "dark" added to the state.
    void screenshot(const QString &screen, const QString &state = {});
    [[nodiscard]] QImage grab();

    [[nodiscard]] QQuickView &view() { return *view_; }
    [[nodiscard]] QQuickItem *root() const { return view_->rootObject(); }
    [[nodiscard]] const ScreenLook &look() const { return look_; }
    /// The first item under the root with this object name, else null.
    [[nodiscard]] QQuickItem *find(const QString &objectName) const;
    /// The first item with this object name at or under `item`, else null.
    [[nodiscard]] static QQuickItem *findIn(QQuickItem *item, const QString &objectName);

private:
    std::unique_ptr<QQuickView> view_;
    ScreenLook look_;
};

/// @brief The bench of a service screen: the service state fixture with a
/// window over its container, the notices and opened links recorded.
class ServiceScreenTest : public ServiceStateTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Starts the container (as ServiceStateTest::start) and the window over it.
    ProviderContainer &startScreens(std::vector<BuildOverride> extra = {});
    /// What the clipboard holds as text.
    [[nodiscard]] static QString clipboardText();

    std::shared_ptr<NoticeHost> notices = std::make_shared<NoticeHost>();
    QList<QUrl> openedLinks;
    std::unique_ptr<ScreenWindow> window;
};

} // namespace tovrin::test
