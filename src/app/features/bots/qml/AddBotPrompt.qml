import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// "Add a bot" from a server's member list: the field takes the focus, and a submitted name
// closes the prompt with it (the field keeps its text).
FormDialogFrame {
    id: root

    required property AddBotFieldModel viewModel

    objectName: "add-bot-prompt"
    title: qsTrId("botAddPageTitle")
    implicitWidth: 420

    AddBotField {
        width: parent.width
        model: root.viewModel
    }
    Connections {
        target: root.viewModel

        function onSubmitted(name: string) {
            OverlayPresenter.close(root, name)
        }
    }
}
