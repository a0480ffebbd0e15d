#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class QAbstractAnimation;
class QPointingDevice;

namespace tovrin {

/// @brief One sample of the pointer a popup box follows.
struct PopupPointer {
    const QPointingDevice *device = nullptr;
    int id = 0;
    /// A mouse (anything else, a finger or a pen, has the touch slop).
    bool mouse = true;
    QPointF globalPosition;
};

/// The distance a pointer must travel from its press to count as moved: 1
/// for a mouse, 18 for a finger or a pen (Qt gives no per-device touch slop).
[[nodiscard]] double popupPressSlop(bool mouse);
/// Whether a pointer has travelled its slop (reaching it counts).
[[nodiscard]] bool popupPressMoved(const PopupPointer &from, const PopupPointer &to);

/// @brief Decides whether a press on a popup box is the box's: one pointer
/// at a time, accepted at once outside a scrollable or after the delay
/// inside one, unless it travels its slop first (the scroll wins), and on
/// its release when that comes sooner.
///
/// The delay runs on Qt's animation clock, so a test's driver steps it.
/// The caller checks the button (primary only) and owns the grab; the
/// recognizer only answers and calls back.
class PopupPressRecognizer : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<bool()> canOpen;
        std::function<void(const PopupPointer &down)> press;
        std::function<void(const PopupPointer &point)> move;
        std::function<void(const PopupPointer &point)> up;
        std::function<void()> cancel;
    };

    explicit PopupPressRecognizer(QObject *parent = nullptr);
    ~PopupPressRecognizer() override;
    PopupPressRecognizer(const PopupPressRecognizer &) = delete;
    PopupPressRecognizer &operator=(const PopupPressRecognizer &) = delete;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    /// The wait before a press inside a scrollable is accepted; 0 outside.
    void setDelayMs(int delayMs) { delayMs_ = delayMs; }
    [[nodiscard]] int delayMs() const { return delayMs_; }

    /// Tracks the pointer when none is tracked and the box can open; false
    /// otherwise. With no delay the press is accepted before this returns.
    bool addPointer(const PopupPointer &down);
    [[nodiscard]] bool tracking() const { return down_.has_value(); }
    [[nodiscard]] bool isTracked(const QPointingDevice *device, int id) const;
    [[nodiscard]] bool accepted() const { return accepted_; }

    void handleMove(const PopupPointer &point);
    void handleUp(const PopupPointer &point);
    /// The pointer was cancelled or something else took it.
    void handleCancel();

signals:
    /// The press became the box's (it keeps its grab from now on).
    void acceptedChanged();

private:
    void press();
    void reset();

    Callbacks callbacks_;
    int delayMs_ = 0;
    std::optional<PopupPointer> down_;
    bool accepted_ = false;
    QAbstractAnimation *delay_;
};

} // namespace tovrin
