pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Who is in a voice channel: one row per occupant (the face with its friend dot, the live name,
// the bot tag, then the marks: deafened or muted, camera, sharing, a moderator's mute, muted for
// you; with the live room a ring around the face while the person is heard) and, when rows are left out, a last row counting the rest that opens a menu of everyone.
// A tap opens the person's card at the row, a secondary click or long press at the pointer.
Column {
    id: root

    required property VoiceRosterModel viewModel

    objectName: "voice-roster"

    Repeater {
        model: root.viewModel

        delegate: Item {
            id: entry

            required property int index
            required property string userId
            required property string name
            required property bool bot
            required property int dot
            required property bool deafened
            required property bool micOff
            required property bool camera
            required property bool sharing
            required property bool serverMuted
            required property bool mutedForMe
            required property bool speaking
            required property string label
            required property bool overflow
            readonly property VoiceRosterModel owner: root.viewModel

            objectName: entry.overflow ? "voice-roster-more" : "voice-roster-row-" + entry.userId
            width: root.width
            height: entry.owner.rowHeight
            Accessible.role: entry.overflow ? Accessible.Button : Accessible.ListItem
            Accessible.name: entry.label
            Accessible.onPressAction: entry.owner.open(entry.index, entry, false, 0, 0)

            Rectangle {
                anchors.fill: parent
                color: AppTheme.colors.ink
                opacity: hover.hovered ? 0.05 : 0
            }
            Row {
                id: line

                x: entry.owner.indent
                width: parent.width - x - 8
                height: parent.height
                spacing: 8

                Item {
                    id: face

                    visible: !entry.overflow
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24

                    UserAvatar {
                        userId: entry.userId
                        name: entry.name
                        size: 24
                        dot: entry.dot
                    }
                    // Lit while the live room hears this person: 2 px in the accent colour, 2 px
                    // out from the face, in a layer of its own (it changes many times a second
                    // while people talk; the face is not redrawn for it).
                    Rectangle {
                        objectName: "voice-roster-ring-" + entry.userId
                        readonly property real diameter: face.width + 2 * (2 + 1)

                        anchors.centerIn: parent
                        width: diameter
                        height: diameter
                        radius: diameter / 2
                        color: "transparent"
                        border.width: 2
                        border.color: AppTheme.colors.accent
                        visible: entry.speaking
                        layer.enabled: true
                    }
                }
                // The last row's text sits where the names start.
                Item {
                    visible: entry.overflow
                    width: 24
                    height: 1
                }
                UserName {
                    id: nameText

                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, line.width - face.width - marks.width - line.spacing * 2)
                    userId: entry.overflow ? "" : entry.userId
                    fallback: entry.name
                    textStyle: entry.owner.wide ? AppTheme.text.caption : AppTheme.text.body
                    color: entry.overflow ? AppTheme.colors.inkFaint : AppTheme.colors.inkSoft
                }
                Row {
                    id: marks

                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    visible: !entry.overflow

                    BotTag {
                        visible: entry.bot
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon {
                        objectName: "voice-roster-deafen-" + entry.userId
                        visible: entry.deafened
                        anchors.verticalCenter: parent.verticalCenter
                        name: "headset_off"
                        size: 14
                        color: AppTheme.colors.inkFaint
                    }
                    Icon {
                        objectName: "voice-roster-mic-off-" + entry.userId
                        visible: !entry.deafened && entry.micOff
                        anchors.verticalCenter: parent.verticalCenter
                        name: "mic_off"
                        size: 14
                        color: AppTheme.colors.inkFaint
                    }
                    CameraMark {
                        visible: entry.camera
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SharerDot {
                        objectName: "voice-roster-sharing-" + entry.userId
                        visible: entry.sharing
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon {
                        objectName: "voice-roster-server-muted-" + entry.userId
                        visible: entry.serverMuted
                        anchors.verticalCenter: parent.verticalCenter
                        name: "voice_over_off"
                        size: 14
                        color: AppTheme.colors.danger
                    }
                    Icon {
                        objectName: "voice-roster-muted-for-me-" + entry.userId
                        visible: entry.mutedForMe
                        anchors.verticalCenter: parent.verticalCenter
                        name: "volume_off"
                        size: 14
                        color: AppTheme.colors.inkFaint
                    }
                }
            }
            HoverHandler {
                id: hover
            }
            TapHandler {
                id: press

                acceptedButtons: Qt.LeftButton
                onTapped: (point) => entry.owner.open(entry.index, entry, false, point.position.x, point.position.y)
                onLongPressed: entry.owner.open(entry.index, entry, true, press.point.position.x, press.point.position.y)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (point) => entry.owner.open(entry.index, entry, true, point.position.x, point.position.y)
            }
        }
    }
}
