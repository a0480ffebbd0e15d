#pragma once

#include "providers/fakes/gate.h"
#include "providers/seams/window.h"

#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

namespace tovrin::test {

/// @brief Records "hide", "close" and "capture" (also into `journal` when
/// set); the capture answers `captured`, or fails when `captureFails`; the
/// close waits at `closeGate` and fails when `closeFails`.
class FakeWindow : public Window {
public:
    QStringList calls;
    QStringList *journal = nullptr;
    std::optional<WindowProps> captured;
    bool captureFails = false;
    bool closeFails = false;
    Gate closeGate;

    QCoro::Task<void> hide() override
    {
        record(QStringLiteral("hide"));
        co_return;
    }
    QCoro::Task<void> close() override
    {
        record(QStringLiteral("close"));
        co_await closeGate.pass();
        if (closeFails) {
            throw std::runtime_error("window gone");
        }
    }
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps) override
    {
        record(QStringLiteral("capture"));
        if (captureFails) {
            throw std::runtime_error("no bounds");
        }
        co_return std::as_const(captured);
    }

private:
    void record(const QString &entry)
    {
        calls.append(entry);
        if (journal != nullptr) {
            journal->append(QStringLiteral("window.") + entry);
        }
    }
};

} // namespace tovrin::test
