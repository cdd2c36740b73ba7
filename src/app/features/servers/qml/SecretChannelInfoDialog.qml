pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Who reads a secret channel, in its dialog titled with the channel's name over the shared body.
// Closes once the user left or deleted the channel.
FormDialogFrame {
    id: root

    required property SecretChannelInfoForm viewModel

    objectName: "secret-channel-info-dialog"
    title: root.viewModel.channelName
    implicitWidth: 480

    SecretChannelInfoBody {
        width: parent.width
        height: implicitHeight
        viewModel: root.viewModel
    }

    Connections {
        target: root.viewModel

        function onFinished() {
            OverlayPresenter.close(root, true)
        }
    }
}
