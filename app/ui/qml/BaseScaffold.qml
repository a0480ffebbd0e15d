import QtQuick
import Tovrin.Ui

// The page frame with only a title and a body.
CommonScaffold {
}
