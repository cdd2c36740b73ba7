import QtQuick
import Ravok.Design
import Ravok.Gallery

// A failure toast in the bottom-left corner; the next one waits for it.
Column {
    Backdrop {}

    Timer {
        running: true
        interval: 30
        onTriggered: {
            OverlayPresenter.toast("Couldn't save your changes. Check your connection and try again.", true)
            OverlayPresenter.toast("Password changed.")
        }
    }
}
