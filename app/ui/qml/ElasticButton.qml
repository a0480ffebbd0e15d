import QtQuick
import Tovrin.Ui

// A button with the kit's press: it swells by 16 and is pulled toward the
// pointer from where it went down. The kit's buttons draw neither a splash
// nor a pressed overlay, so the press is all the feedback a tap shows.
ElasticPress {
    pressEnabled: true
    pullFromSurface: false
    growth: 16
}
