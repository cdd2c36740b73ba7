import QtQuick
import Ravok.Design
import Ravok.Features.Home

// The rail of medium windows: the mark, the chats, friends and servers destinations, the server
// strip, the voice return mark, the feedback entry and the account entry (the settings branch).
Rectangle {
    id: root

    required property HomeShellViewModel viewModel

    objectName: "shell-rail"
    color: AppTheme.colors.canvas

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppTheme.colors.line
    }
    Column {
        id: upper

        width: parent.width
        topPadding: 12

        AppMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 24
        }
        Item { width: 1; height: 16 }
        Column {
            width: parent.width
            spacing: 6
            bottomPadding: 6

        RailDestination {
            objectName: "rail-chats"
            branch: 0
            viewModel: root.viewModel
            glyph: "chat_bubble_outline"
            selectedGlyph: "chat_bubble"
        }
        RailDestination {
            objectName: "rail-friends"
            branch: 1
            viewModel: root.viewModel
            glyph: "people_outline"
            selectedGlyph: "people"
        }
        RailDestination {
            objectName: "rail-servers"
            branch: 2
            viewModel: root.viewModel
            glyph: "groups_outlined"
            selectedGlyph: "groups"
        }
        }
    }
    ServerRailStrip {
        anchors.top: upper.bottom
        anchors.bottom: lower.top
        width: parent.width
        strip: root.viewModel.servers
    }
    Column {
        id: lower

        anchors.bottom: parent.bottom
        width: parent.width
        bottomPadding: 4

        Item {
            readonly property bool marked: root.viewModel.voiceMark !== null

            visible: root.viewModel.voiceReturnShown
            width: parent.width
            height: visible ? (marked ? 44 : voice.height) + 6 : 0

            // The voice screens' own mark, loaded by URL (the shell knows it only as an object).
            Loader {
                id: markLoader

                anchors.horizontalCenter: parent.horizontalCenter
                Component.onCompleted: if (root.viewModel.voiceMark !== null)
                    setSource(root.viewModel.voiceMarkView, { "viewModel": root.viewModel.voiceMark })
            }
            ShellDestination {
                id: voice

                objectName: "rail-voice"
                visible: !parent.marked
                anchors.horizontalCenter: parent.horizontalCenter
                label: root.viewModel.voiceName
                glyph: "headset_mic"
                onClicked: root.viewModel.revealVoice()
            }
        }
        Item { width: 1; height: 6 }
        ShellDestination {
            objectName: "rail-feedback"
            anchors.horizontalCenter: parent.horizontalCenter
            label: qsTrId("homeSendFeedback")
            glyph: "campaign_outlined"
            onClicked: root.viewModel.openFeedback()
        }
        Item { width: 1; height: 6 }
        ShellDestination {
            objectName: "rail-settings"
            anchors.horizontalCenter: parent.horizontalCenter
            label: root.viewModel.accountLabel
            selected: root.viewModel.currentBranch === 3
            // The glyph's loader makes the face, so it reaches the shell through the file's scope.
            // qmllint disable unqualified
            face: Component {
                UserAvatar {
                    userId: root.viewModel.ownUserId
                    name: root.viewModel.ownName
                    size: 28
                    dot: Presence.Online
                }
            }
            // qmllint enable unqualified
            onClicked: root.viewModel.go(3)
        }
    }
}
