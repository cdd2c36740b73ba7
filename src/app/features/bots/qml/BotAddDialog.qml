import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// The add flow in its dialog: closes with the server the bot went to, or with nothing on Cancel
// and Close.
Item {
    id: root

    required property BotAddBodyModel viewModel

    objectName: "bot-add-dialog"
    implicitWidth: 520
    implicitHeight: body.implicitHeight

    BotAddBody {
        id: body

        width: parent.width
        height: parent.height
        viewModel: root.viewModel
    }
    Connections {
        target: root.viewModel

        function onCloseRequested() {
            OverlayPresenter.close(root)
        }
    }
}
