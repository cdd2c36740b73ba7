pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// A server's invite: the title (with Close in the dialog), the intro, then progress, the failure
// line, or the code with Copy link, Share and (for managers) Regenerate, and the friends to send
// the link to. The code and every name are plain text.
FocusScope {
    id: root

    required property CommunityInviteViewModel viewModel
    // The routed page's Back before its title.
    property bool backButton: false

    signal backRequested()

    objectName: root.viewModel.dialog ? "invite-dialog" : "invite-page"
    width: 420
    implicitHeight: column.implicitHeight
    Accessible.name: root.viewModel.title

    Column {
        id: column

        x: 24
        width: parent.width - 48
        topPadding: root.viewModel.dialog ? 12 : 24
        bottomPadding: 24
        spacing: 0

        Item {
            width: parent.width
            height: 48

            IconButton {
                id: back

                objectName: "invite-page-back"
                visible: root.backButton
                width: visible ? implicitWidth : 0
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.backRequested()
            }
            StyledText {
                objectName: "invite-title"
                anchors.left: back.right
                anchors.leftMargin: root.backButton ? 8 : 0
                anchors.right: root.viewModel.dialog ? close.left : regenerate.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.title
                textStyle: root.viewModel.dialog ? AppTheme.text.headline : AppTheme.text.title
                color: AppTheme.colors.ink
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            IconButton {
                id: close

                objectName: "invite-dialog-close"
                visible: root.viewModel.dialog
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: "close"
                label: qsTrId("inviteClose")
                onClicked: OverlayPresenter.close(root)
            }
            TextButton {
                id: regenerate

                objectName: "invite-regenerate-action"
                visible: !root.viewModel.dialog && root.viewModel.mayRegenerate
                width: visible ? implicitWidth : 0
                enabled: !root.viewModel.busy
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("inviteRegenerate")
                onClicked: root.viewModel.regenerate()
            }
        }
        StyledText {
            width: parent.width
            text: root.viewModel.intro
            textStyle: AppTheme.text.body
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            horizontalAlignment: root.viewModel.dialog ? Text.AlignLeft : Text.AlignHCenter
        }
        Item {
            width: 1
            height: 24
        }
        CircularProgress {
            objectName: "invite-progress"
            visible: root.viewModel.busy
            anchors.horizontalCenter: parent.horizontalCenter
        }
        StyledText {
            objectName: "invite-error"
            width: parent.width
            visible: !root.viewModel.busy && root.viewModel.errorLine !== ""
            text: root.viewModel.errorLine
            textStyle: AppTheme.text.body
            color: AppTheme.colors.danger
            wrapMode: Text.Wrap
            horizontalAlignment: root.viewModel.dialog ? Text.AlignLeft : Text.AlignHCenter
        }
        Column {
            width: parent.width
            visible: !root.viewModel.busy && root.viewModel.code !== ""
            spacing: 0

            TextEdit {
                objectName: "invite-code"
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: root.viewModel.code
                font.family: AppTheme.text.display.family
                font.pixelSize: AppTheme.text.display.pixelSize
                font.weight: AppTheme.text.display.weight
                font.letterSpacing: 4
                color: AppTheme.colors.ink
                horizontalAlignment: root.viewModel.dialog ? TextEdit.AlignLeft : TextEdit.AlignHCenter
            }
            Item {
                width: 1
                height: 24
            }
            Flow {
                width: parent.width
                spacing: 8

                FilledButton {
                    id: copy

                    objectName: "invite-copy"
                    width: root.viewModel.dialog ? implicitWidth : parent.width
                    text: qsTrId("inviteCopyLink")
                    focus: true
                    onClicked: root.viewModel.copyLink()
                }
                OutlinedButton {
                    id: share

                    objectName: "invite-share"
                    width: root.viewModel.dialog ? implicitWidth : parent.width
                    text: qsTrId("inviteShare")
                    onClicked: root.viewModel.share(share)
                }
                TextButton {
                    objectName: "invite-regenerate"
                    visible: root.viewModel.dialog && root.viewModel.mayRegenerate
                    text: qsTrId("inviteRegenerateMore")
                    onClicked: root.viewModel.regenerate()
                }
            }
            Item {
                width: 1
                height: 24
            }
            SendToFriends {
                width: parent.width
                visible: root.viewModel.friends !== null
                friends: root.viewModel.friends
            }
        }
    }
    Component.onCompleted: copy.forceActiveFocus()
}
