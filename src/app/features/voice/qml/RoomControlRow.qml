import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// The room's controls at its foot: mute (with the push-to-talk caption above it), deafen, camera,
// leave and "More", aligned at their bottom edge, 8 apart; centred, or sharing the width on a
// compact window. Under them, the camera's slot (kept while it starts, so the row does not jump),
// the moderator's mute and a share's refusal. Everything it shows comes from the room's model.
Column {
    id: root

    required property VoiceRoomViewModel viewModel
    readonly property bool compact: root.viewModel.compact

    objectName: "room-control-row"
    spacing: 8

    Item {
        id: rowBox

        width: root.width
        height: row.height

        Row {
            id: row

            readonly property real flexible: root.compact
                ? Math.max(0, (root.width - deafen.width - (more.visible ? more.width + 8 : 0) - 8 * 3) / 3) : 0

            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            BadgedMute {
                anchors.bottom: parent.bottom

                CaptionedMute {
                    pushToTalk: root.viewModel.pushToTalk
                    stretch: root.compact

                    ControlButton {
                        objectName: "room-mute"
                        width: root.compact ? row.flexible : implicitWidth
                        compact: root.compact
                        glyph: root.viewModel.muteGlyph
                        label: root.viewModel.muteLabel
                        tooltip: root.viewModel.muteTooltip
                        acts: root.viewModel.muteActs
                        lit: root.viewModel.muteHighlighted
                        onClicked: root.viewModel.toggleMute()
                    }
                }
            }
            ControlButton {
                id: deafen

                objectName: "room-deafen"
                anchors.bottom: parent.bottom
                square: true
                compact: root.compact
                glyph: root.viewModel.deafenGlyph
                tooltip: root.viewModel.deafenTooltip
                acts: root.viewModel.deafenActs
                lit: root.viewModel.deafened
                checkable: true
                checked: root.viewModel.deafened
                Accessible.checkable: true
                Accessible.checked: root.viewModel.deafened
                onClicked: root.viewModel.toggleDeafen()
            }
            ControlButton {
                objectName: "room-camera"
                anchors.bottom: parent.bottom
                width: root.compact ? row.flexible : implicitWidth
                compact: root.compact
                glyph: root.viewModel.cameraGlyph
                label: qsTrId("voiceRoomCamera")
                tooltip: root.viewModel.cameraTooltip
                acts: root.viewModel.cameraActs
                lit: root.viewModel.cameraOn
                onClicked: root.viewModel.toggleCamera()
            }
            ControlButton {
                objectName: "room-leave"
                anchors.bottom: parent.bottom
                width: root.compact ? row.flexible : implicitWidth
                compact: root.compact
                danger: true
                glyph: "call_end"
                label: qsTrId("voiceRoomLeave")
                tooltip: qsTrId("voiceRoomLeaveChannel")
                onClicked: root.viewModel.leave()
            }
            ControlButton {
                id: more

                objectName: "room-more"
                anchors.bottom: parent.bottom
                visible: root.viewModel.hasOverflow
                square: true
                compact: root.compact
                glyph: "more_horiz"
                tooltip: qsTrId("voiceRoomMore")
                onClicked: root.viewModel.openOverflow(more, undefined)

                ContextMenuRegion {
                    anchors.fill: parent
                    opensOnLongPress: false
                    handler: (at) => root.viewModel.openOverflow(more, at)
                }
            }
        }
    }
    Item {
        objectName: "camera-slot"
        visible: root.viewModel.cameraSlot
        width: root.width
        height: Math.max(root.compact ? 44 : 24, cameraLine.implicitHeight)

        CameraRefusalLine {
            id: cameraLine

            anchors.centerIn: parent
            width: parent.width
            compact: root.compact
            text: root.viewModel.cameraRefusalLine
        }
    }
    StyledText {
        objectName: "room-server-muted"
        visible: root.viewModel.serverMutedLine.length > 0
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: root.viewModel.serverMutedLine
        textStyle: AppTheme.text.small
        color: AppTheme.colors.danger
    }
    ShareRefusalLine {
        visible: root.viewModel.shareRefusalLine.length > 0
        width: root.width
        compact: root.compact
        text: root.viewModel.shareRefusalLine
    }
}
