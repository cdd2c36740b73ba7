pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// "/servers/add-bot/:name": "Add a bot" with its way back over the add body in page form.
Item {
    id: root

    required property BotAddPageModel viewModel

    objectName: "bot-add-page"

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("botAddPageTitle")
        leadingButton: IconButton {
            objectName: "bot-add-page-back"
            glyph: "arrow_back"
            label: qsTrId("botPageBack")
            onClicked: if (root.viewModel.body !== null) root.viewModel.body.close()
        }
    }
    Repeater {
        model: root.viewModel.body !== null ? [root.viewModel.body] : []

        delegate: BotAddBody {
            required property BotAddBodyModel modelData

            y: header.height
            width: root.width
            height: root.height - header.height
            viewModel: modelData
        }
    }
}
