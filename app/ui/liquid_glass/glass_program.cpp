/*
 * Holds the process-wide state of one shader load and moves it from idle to loaded or failed. A
 * request returns the program if it is there; otherwise it queues the caller's callback and posts
 * the loader to the application object's event loop. The result is then stored, and on success the
 * queued callbacks run. The renderer must have been reported as RHI-based before a request queues
 * or starts anything.
 */
#include "ui/liquid_glass/glass_program.h"

#include "base/common_print.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <algorithm>

namespace tovrin {

namespace {

struct ProgramState {
    std::shared_ptr<const GlassProgram::Program> program;
    // Set when the load is posted and not cleared on completion; from then on the program or the
    // failure flag decides what a request returns.
    bool pending = false;
    bool failed = false;
    std::optional<bool> rhiBased;
    // The owner pointers serve only as keys to compare and are not dereferenced here.
    std::vector<std::pair<const void *, GlassProgram::Callback>> waiting;
    GlassProgram::Loader loader = GlassProgram::loadFromResources;
};

ProgramState &programState()
{
    static ProgramState state;
    return state;
}

void completeGlassLoad(const GlassProgram::LoadResult &result)
{
    ProgramState &state = programState();
    if (result.first) {
        state.program = result.first;
        // The list is emptied before the callbacks run, so one that calls request or forget does
        // not change the vector being walked. The program is already stored, so such a request
        // gets it at once.
        const auto callbacks = std::exchange(state.waiting, {});
        for (const auto &entry : callbacks)
            entry.second();
        return;
    }
    state.failed = true;
    state.waiting.clear();
    commonPrint.log(
        QStringLiteral("The glass shader could not be loaded; panes show their fallbacks: %1").arg(result.second));
}

// The stage's resource path, after checking that it holds a compiled shader
// (qsb's packed form is never this short).
QString readGlassShader(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return {};
    }
    // Only the length is tested: a file of 15 bytes is refused, one of 16 passes. The error text
    // is written on failure alone, so callers can take an empty one as success.
    if (file.size() < 16) {
        error = QStringLiteral("%1 is not a compiled shader").arg(path);
        return {};
    }
    return path;
}

} // namespace

std::shared_ptr<const GlassProgram::Program> GlassProgram::request(const void *owner, Callback callback)
{
    ProgramState &state = programState();
    if (state.program)
        return state.program;
    // The callback is not recorded on this path, so a caller that asks before the renderer is
    // reported has to ask again.
    if (state.failed || !state.rhiBased.value_or(false))
        return nullptr;
    // A pane may ask on many frames; its first callback is kept and later ones are dropped, so it
    // is told once.
    const bool known = std::any_of(
        state.waiting.begin(), state.waiting.end(), [owner](const auto &entry) { return entry.first == owner; });
    if (!known)
        state.waiting.emplace_back(owner, std::move(callback));
    if (!state.pending) {
        state.pending = true;
        // The scene graph may ask from its render thread; the load finishes
        // on the UI thread, where the repaint callbacks belong.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [loader = state.loader] { completeGlassLoad(loader()); },
            Qt::QueuedConnection);
    }
    return nullptr;
}

void GlassProgram::forget(const void *owner)
{
    auto &waiting = programState().waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [owner](const auto &e) { return e.first == owner; }),
        waiting.end());
}

void GlassProgram::noteRenderer(bool rhiBased)
{
    ProgramState &state = programState();
    if (!state.rhiBased)
        state.rhiBased = rhiBased;
}

bool GlassProgram::failed()
{
    return programState().failed;
}

bool GlassProgram::loaded()
{
    return programState().program != nullptr;
}

GlassProgram::LoadResult GlassProgram::loadFromResources()
{
    QString error;
    auto program = std::make_shared<Program>();
    // Each stage is read only while the error is still empty, so the text names the first stage
    // that failed.
    program->vertex = readGlassShader(QStringLiteral(":/tovrin/shaders/liquid_glass.vert.qsb"), error);
    if (error.isEmpty())
        program->fragment = readGlassShader(QStringLiteral(":/tovrin/shaders/liquid_glass.frag.qsb"), error);
    if (error.isEmpty())
        program->fragmentFar = readGlassShader(QStringLiteral(":/tovrin/shaders/liquid_glass_far.frag.qsb"), error);
    if (error.isEmpty())
        program->fragmentDirect
            = readGlassShader(QStringLiteral(":/tovrin/shaders/liquid_glass_direct.frag.qsb"), error);
    if (error.isEmpty())
        program->fragmentFarDirect
            = readGlassShader(QStringLiteral(":/tovrin/shaders/liquid_glass_far_direct.frag.qsb"), error);
    if (!error.isEmpty())
        return {nullptr, error};
    return {std::move(program), {}};
}

void GlassProgram::resetForTest(Loader loader)
{
    // The fresh state carries the default loader, so the given one must be set after the reset.
    programState() = ProgramState{};
    programState().loader = std::move(loader);
}

} // namespace tovrin
