import QtQuick
import Ravok.Design
import Ravok.Features.Gates

// The page that replaces the app while the account is suspended: what happened, the service's
// reason (plain, selectable text), the way to support and the way out.
GatePage {
    id: root

    required property SuspendedPageViewModel viewModel

    objectName: "suspended-screen"
    title: qsTrId("suspendedTitle")
    body: qsTrId("suspendedBody")

    Rectangle {
        objectName: "suspended-reason-box"
        visible: root.viewModel.reason.length > 0
        width: parent.width
        height: visible ? reasonColumn.implicitHeight + 24 : 0
        radius: 8
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.line

        Column {
            id: reasonColumn

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 4

            StyledText {
                text: qsTrId("suspendedReasonLabel")
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
            TextEdit {
                objectName: "suspended-reason"
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: root.viewModel.reason
                color: AppTheme.colors.ink
                selectionColor: AppTheme.colors.accent
                font: AppTheme.text.body.font
            }
        }
    }
    TextButton {
        objectName: "support-email"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTrId("supportLine").arg(root.viewModel.supportAddress)
        onClicked: root.viewModel.writeToSupport()
    }
    OutlinedButton {
        objectName: "suspended-sign-out"
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: !root.viewModel.signingOut
        text: root.viewModel.signingOut ? qsTrId("suspendedSigningOut") : qsTrId("suspendedSignOut")
        onClicked: root.viewModel.signOut()
    }
}
