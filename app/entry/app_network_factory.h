#pragma once

class QQmlEngine;

namespace tovrin {

/// Makes the engine's network managers (images and files QML loads) through
/// the application's one HTTP factory, with its proxy and certificate rules.
void installAppNetworkFactory(QQmlEngine &engine);

} // namespace tovrin
