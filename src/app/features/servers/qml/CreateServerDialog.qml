import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "Create a server" in its dialog: closes once the server is made, and the opener opens it.
FormDialogFrame {
    id: root

    required property CreateServerViewModel viewModel

    objectName: "create-server-dialog"
    title: qsTrId("serverCreateTitle")
    implicitWidth: 560

    CreateServerBody {
        width: parent.width
        viewModel: root.viewModel
    }

    Connections {
        target: root.viewModel

        function onCreatedNow() {
            OverlayPresenter.close(root, true)
        }
    }
}
