import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// "/settings/bots": "Your bots" with its way back over the body, whose bot pages stand over the
// list; back leaves an open bot's page first.
Item {
    id: root

    required property YourBotsBodyModel viewModel

    objectName: "your-bots-page"

    PaneHeader {
        id: header

        width: parent.width
        title: root.viewModel.page !== null ? root.viewModel.page.name : root.viewModel.title
        leadingButton: IconButton {
            objectName: "your-bots-back"
            glyph: "arrow_back"
            label: qsTrId("botPageBack")
            onClicked: root.viewModel.page !== null ? root.viewModel.closePage() : root.viewModel.back()
        }
    }
    YourBotsBody {
        y: header.height
        width: parent.width
        height: parent.height - header.height
        viewModel: root.viewModel
    }
}
