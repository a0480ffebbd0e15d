#pragma once

// The glass shader program, loaded once per process. Its compiled stages
// sit among the resources; the first pane that asks while the scene graph
// runs on the RHI starts the load, and every pane that asked meanwhile is
// told (its repaint callback) once the program is there. A failed load is
// final: panes keep their fallbacks for the life of the process.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

class GlassProgram {
public:
    /// The compiled stages of the glass material, as resource paths that
    /// were read and found whole: the vertex stage, the fragment stage for
    /// panes without a far sample and the one for panes with one, each also
    /// in the variant that blurs the near sample both ways from its capture.
    struct Program {
        QString vertex;
        QString fragment;
        QString fragmentFar;
        QString fragmentDirect;
        QString fragmentFarDirect;
    };
    /// A load's outcome: the program, or the error text.
    using LoadResult = std::pair<std::shared_ptr<const Program>, QString>;
    using Loader = std::function<LoadResult()>;
    using Callback = std::function<void()>;

    /// The program, or null while it is not loaded or not available. Records
    /// the callback under its owner's key (once) and starts the load when
    /// none is pending.
    static std::shared_ptr<const Program> request(const void *owner, Callback callback);
    /// Takes the owner off the waiting list; nothing when it is not there.
    static void forget(const void *owner);
    /// Whether the scene graph draws through the RHI; the first answer stays.
    static void noteRenderer(bool rhiBased);
    [[nodiscard]] static bool failed();
    [[nodiscard]] static bool loaded();

    /// Reads the compiled stages from the resources.
    [[nodiscard]] static LoadResult loadFromResources();

    /// For tests: forget everything and load through this loader.
    static void resetForTest(Loader loader = loadFromResources);
};

} // namespace tovrin
