import QtQuick
import Ravok.Design
import Ravok.Features.Chat

// The video viewer over the whole window, closed through the overlay presenter that shows it.
VideoViewerPage {
    id: root

    implicitWidth: root.Window.width
    implicitHeight: root.Window.height
    onClosed: OverlayPresenter.close(root)
}
