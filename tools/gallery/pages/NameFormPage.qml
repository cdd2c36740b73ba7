import QtQuick
import Ravok.Design
import Ravok.Gallery

// The name form in the adaptive sheet's dialog.
Column {
    Backdrop {}

    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.nameForm({ title: "Rename group", initialText: "Weekend plans",
                                                 saveLabel: "Save", label: "Group name" })
    }
}
