import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// "/servers/add-bot/:name": "Add a bot" with its way back over the add body in page form.
Item {
    id: root

    required property BotAddBodyModel viewModel

    objectName: "bot-add-page"

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("botAddPageTitle")
        leadingButton: IconButton {
            objectName: "bot-add-page-back"
            glyph: "arrow_back"
            label: qsTrId("botPageBack")
            onClicked: root.viewModel.close()
        }
    }
    BotAddBody {
        y: header.height
        width: parent.width
        height: parent.height - header.height
        viewModel: root.viewModel
    }
}
