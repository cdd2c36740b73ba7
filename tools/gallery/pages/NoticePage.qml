import QtQuick
import Ravok.Design
import Ravok.Gallery

// A one-button explanation: the same dialog without a cancelling button.
Column {
    Backdrop {}

    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.notice("This attachment was removed because it could not be checked.", "Got it",
                                             "Why was it removed?")
    }
}
