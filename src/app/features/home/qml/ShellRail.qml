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
        id: top

        width: parent.width
        topPadding: 12

        AppMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 24
        }
        Item { width: 1; height: 16 }
        Repeater {
            model: 3

            delegate: Item {
                id: slot

                required property int index
                readonly property var glyphs: [["chat_bubble_outline", "chat_bubble"], ["people_outline", "people"],
                                               ["groups_outlined", "groups"]]

                width: top.width
                height: destination.height + 6

                ShellDestination {
                    id: destination

                    objectName: "rail-" + ["chats", "friends", "servers"][slot.index]
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: root.viewModel.railLabel(slot.index)
                    glyph: slot.glyphs[slot.index][0]
                    selectedGlyph: slot.glyphs[slot.index][1]
                    selected: root.viewModel.currentBranch === slot.index
                    count: root.viewModel.counts[slot.index]
                    onClicked: root.viewModel.go(slot.index)
                }
            }
        }
    }
    ServerRailStrip {
        anchors.top: top.bottom
        anchors.bottom: bottom.top
        width: parent.width
        strip: root.viewModel.servers
    }
    Column {
        id: bottom

        anchors.bottom: parent.bottom
        width: parent.width
        bottomPadding: 4

        Item {
            visible: root.viewModel.voiceReturnShown
            width: parent.width
            height: visible ? voice.height + 6 : 0

            ShellDestination {
                id: voice

                objectName: "rail-voice"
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
            face: Component {
                UserAvatar {
                    userId: root.viewModel.ownUserId
                    name: root.viewModel.ownName
                    size: 28
                    dot: Presence.Online
                }
            }
            onClicked: root.viewModel.go(3)
        }
    }
}
