import QtQuick
import Ravok.Design
import Ravok.Gallery

// A destructive question with a typed name: the confirming button waits for the exact name.
Column {
    Backdrop {}

    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.confirm({
            title: "Delete Kahve Dünyası?",
            message: "Every channel, message and role of the server goes, for everyone. This cannot be undone.",
            confirmLabel: "Delete server",
            typedName: "Kahve Dünyası"
        })
    }
}
