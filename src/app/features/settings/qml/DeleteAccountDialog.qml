import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// Account deletion in a dialog: the body in the form frame, closed when the deletion is done.
FormDialogFrame {
    id: root

    required property DeleteAccountModel viewModel

    title: root.viewModel.title

    DeleteAccountBody {
        width: parent.width
        viewModel: root.viewModel
    }
    Connections {
        target: root.viewModel

        function onCloseRequested() {
            OverlayPresenter.close(root)
        }
    }
}
