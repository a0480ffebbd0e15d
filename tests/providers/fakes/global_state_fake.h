#pragma once

#include "providers/seams/global_state.h"

#include <QList>

#include <utility>

namespace tovrin::test {

/// @brief The real global state, except that failures are recorded (title,
/// shown text and kind) instead of reaching the dialogs. Loading indicators
/// still go to the container when one is set.
class RecordingGlobalState : public GlobalState {
public:
    QList<FailureReport> failures;

    /// The shown texts, in order.
    [[nodiscard]] QStringList shownTexts() const
    {
        QStringList texts;
        for (const FailureReport &report : failures) {
            texts.append(report.text);
        }
        return texts;
    }

protected:
    void showFailure(const FailureReport &report) override { failures.append(report); }
};

} // namespace tovrin::test
