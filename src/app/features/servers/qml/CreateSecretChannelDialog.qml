import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "New secret channel" in its dialog: closes once the channel is made.
FormDialogFrame {
    id: root

    required property CreateSecretChannelForm viewModel

    objectName: "create-secret-channel-dialog"
    title: qsTrId("secretChannelNewTitle")
    implicitWidth: 480

    CreateSecretChannelBody {
        width: parent.width
        viewModel: root.viewModel
    }

    Connections {
        target: root.viewModel

        function onCreated() {
            OverlayPresenter.close(root, true)
        }
    }
}
