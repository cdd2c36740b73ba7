import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "Join a server" in its dialog: closes once joined, and the opener opens the server.
FormDialogFrame {
    id: root

    required property JoinServerViewModel viewModel

    objectName: "join-server-dialog"
    title: qsTrId("serverJoinTitle")
    implicitWidth: 380

    JoinServerBody {
        width: parent.width
        viewModel: root.viewModel
    }

    Connections {
        target: root.viewModel

        function onJoinedNow() {
            OverlayPresenter.close(root, true)
        }
    }
}
