import QtQuick
import Tovrin.Ui

// Makes the icons below it compact: 20 × the damped text scale.
IconTheme {
    size: TonalButtons.minIconSize(KitEnvironment.textScale)
}
