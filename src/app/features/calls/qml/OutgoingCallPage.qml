import QtQuick
import Ravok.Design
import Ravok.Features.Calls

// The own call while it rings at the peer ("/calls/outgoing"): "Calling…", who, Cancel, and the
// own camera as a corner tile while it is on.
Rectangle {
    id: root

    required property OutgoingCallViewModel viewModel

    objectName: "outgoing-call-page"
    color: AppTheme.colors.surface

    CallScreenBody {
        id: body

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top

        Item { width: 1; height: body.topGap }
        Column {
            width: parent.width
            spacing: 16

            StyledText {
                objectName: "outgoing-call-title"
                width: parent.width
                text: qsTrId("callCallingTitle")
                textStyle: AppTheme.text.title
                horizontalAlignment: Text.AlignHCenter
            }
            UserAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                userId: root.viewModel.peerUserId
                name: liveName.shownName
                size: body.avatarSize
            }
            UserName {
                id: liveName

                objectName: "outgoing-call-name"
                width: parent.width
                userId: root.viewModel.peerUserId
                fallback: root.viewModel.name
                textStyle: AppTheme.text.headline
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }
    Row {
        id: buttons

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 16
        height: 56

        CallFlipButton {
            visible: root.viewModel.flipShown
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.viewModel.flip()
        }
        RingButton {
            objectName: "outgoing-call-cancel"
            width: buttons.width - (root.viewModel.flipShown ? 80 : 0)
            glyph: "call_end"
            label: qsTrId("callCancel")
            ground: Qt.rgba(AppTheme.colors.danger.r, AppTheme.colors.danger.g, AppTheme.colors.danger.b, 0.14)
            ink: AppTheme.colors.danger
            onClicked: root.viewModel.cancel()
        }
    }
    CornerStackLayer {
        anchors.fill: parent
        visible: root.viewModel.tiles.length > 0
        tiles: root.viewModel.tiles
        corner: root.viewModel.stackCorner
        onCornerReported: corner => root.viewModel.stackCorner = corner
    }
}
