import QtQuick
import Tovrin.Ui

// A row's trailing view that gives way to its drag handle in sort mode:
// 650 ms in, 420 ms out, instant under reduced motion.
SortableSlot {
    handleComponent: Component {
        SortHandle {}
    }
}
