import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "/servers/create" on compact windows: the title bar with its way back, the form inset by 16.
// Once made, the page leaves for the new server's page.
Item {
    id: root

    required property CreateServerViewModel viewModel

    objectName: "create-server-page"

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("serverCreateTitle")
        leadingButton: IconButton {
            objectName: "create-server-back"
            glyph: "arrow_back"
            label: qsTrId("serverPageBack")
            onClicked: root.viewModel.back()
        }
    }
    Flickable {
        y: header.height
        width: parent.width
        height: parent.height - header.height
        contentHeight: body.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        CreateServerBody {
            id: body

            x: 16
            y: 16
            width: root.width - 32
            viewModel: root.viewModel
        }
    }
}
