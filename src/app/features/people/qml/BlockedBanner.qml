import QtQuick
import Ravok.Design
import Ravok.Features.People

// In a direct chat's composer place while its peer is blocked: "You blocked @{username}." (or
// "You blocked this person.") and "Unblock", which brings the composer back at once.
Item {
    id: root

    required property BlockedBannerModel viewModel
    readonly property real inset: root.viewModel.wide ? 24 : 16

    objectName: "chat-blocked-banner"
    implicitHeight: Math.max(line.implicitHeight, unblock.implicitHeight) + 2 * (root.viewModel.wide ? 16 : 12)

    StyledText {
        id: line

        objectName: "chat-blocked-line"
        anchors.left: parent.left
        anchors.leftMargin: root.inset
        anchors.right: unblock.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.viewModel.line
        textStyle: AppTheme.text.sized(AppTheme.text.body, root.viewModel.wide ? 14 : 15, 1.4)
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    OutlinedButton {
        id: unblock

        objectName: "chat-blocked-unblock"
        anchors.right: parent.right
        anchors.rightMargin: root.inset
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId("blockUnblock")
        onClicked: root.viewModel.unblock()
    }
}
