#pragma once

// What the glass GPU tests share: a style whose optics leave the blurred
// capture as it is, and the grab that first waits for the glass program.

#include "qml_scene.h"

#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/liquid_glass.h"

#include <QImage>

#include <vector>

namespace tovrin::test {

/// No rim, bend or saturation: the pane shows its capture blurred by `blur`.
inline LiquidGlassStyle plainOpticsGlass(double blur = LiquidGlassStyle().blur)
{
    LiquidGlassStyle style;
    style.blur = blur;
    style.rimLight = 0;
    style.displacement = 0;
    style.saturation = 1;
    return style;
}

/// Shows the scene, waits for the glass program (it arrives through the
/// event loop) and draws the panes with it. A null image when the program
/// did not load.
inline QImage grabThroughGlassProgram(QmlScene &scene, const std::vector<LiquidGlass *> &panes)
{
    (void)scene.grab();
    if (!waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }) || !GlassProgram::loaded())
        return {};
    for (LiquidGlass *pane : panes)
        pane->update();
    return scene.grab();
}

} // namespace tovrin::test
