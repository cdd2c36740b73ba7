import QtQuick
import Ravok.Design
import Ravok.Features.Calls

// The ring of a call on this device ("/calls/incoming"): who calls and how, Decline and Accept.
Rectangle {
    id: root

    required property IncomingCallViewModel viewModel

    objectName: "incoming-call-page"
    color: AppTheme.colors.surface

    CallScreenBody {
        id: body

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top

        Item { width: 1; height: body.topGap }
        Column {
            objectName: "incoming-call-ring"
            width: parent.width
            spacing: 16
            Accessible.role: Accessible.AlertMessage
            Accessible.name: title.text + ", " + liveName.shownName

            StyledText {
                id: title

                objectName: "incoming-call-title"
                width: parent.width
                text: root.viewModel.title
                textStyle: AppTheme.text.title
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            UserAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                userId: root.viewModel.peerUserId
                name: liveName.shownName
                size: body.avatarSize
            }
            UserName {
                id: liveName

                objectName: "incoming-call-name"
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

        RingButton {
            objectName: "incoming-call-decline"
            width: (buttons.width - buttons.spacing) / 2
            glyph: "call_end"
            label: qsTrId("callDecline")
            ground: AppTheme.colors.danger
            onClicked: root.viewModel.decline()
        }
        RingButton {
            objectName: "incoming-call-accept"
            width: (buttons.width - buttons.spacing) / 2
            glyph: root.viewModel.video ? "videocam" : "call"
            label: qsTrId("callAccept")
            ground: AppTheme.colors.positive
            onClicked: root.viewModel.accept()
        }
    }
}
