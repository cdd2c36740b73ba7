import QtQuick
import Ravok.Design
import Ravok.Gallery

// The name form on a compact window: a bottom sheet.
Column {
    Backdrop {}

    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.nameForm({ title: "Rename group", initialText: "Weekend plans",
                                                 saveLabel: "Save", label: "Group name" })
    }
}
