import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "/servers/join" and "/servers/join/<code>" on compact windows: the title bar with its way back,
// the join body inset by 24. Once joined, the page opens the server.
Item {
    id: root

    required property JoinServerViewModel viewModel

    objectName: "join-server-page"

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("serverJoinTitle")
        leadingButton: IconButton {
            objectName: "join-server-back"
            glyph: "arrow_back"
            label: qsTrId("serverPageBack")
            onClicked: root.viewModel.back()
        }
    }
    Flickable {
        y: header.height
        width: parent.width
        height: parent.height - header.height
        contentHeight: body.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        JoinServerBody {
            id: body

            x: 24
            y: 24
            width: root.width - 48
            viewModel: root.viewModel
        }
    }
}
