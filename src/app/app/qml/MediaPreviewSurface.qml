import QtQuick
import Ravok.Design
import Ravok.Threads

// The media preview as the overlay presenter shows it: the dialog closes once it has its answer.
MediaPreviewDialog {
    id: root

    Connections {
        target: root.viewModel

        function onFinished() {
            OverlayPresenter.close(root)
        }
    }
}
