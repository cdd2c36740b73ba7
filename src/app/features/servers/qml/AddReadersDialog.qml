import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "Add readers" in its dialog over the shared picker. Closes with the chosen ids in the order ticked.
FormDialogFrame {
    id: root

    required property AddReadersForm viewModel

    objectName: "add-readers-dialog"
    title: root.viewModel.title
    implicitWidth: 480

    AddReadersBody {
        width: parent.width
        viewModel: root.viewModel
    }

    Connections {
        target: root.viewModel

        function onConfirmed(userIds: list<string>) {
            OverlayPresenter.close(root, userIds)
        }
    }
}
