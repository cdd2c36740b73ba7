import QtQuick
import Ravok.Design
import Ravok.CallControls
import Ravok.Features.Calls

// The call's buttons spread over the width, each in an equal share of it: mute (with the audio
// devices chevron during an active call), camera, share, hang up. Their diameters follow the room
// there is.
Item {
    id: root

    required property ActiveCallViewModel viewModel

    readonly property var sizes: CallRules.controlDiameters(false, width, root.viewModel.shareShown, false, false,
                                                            root.viewModel.devicesShown)
    readonly property real normal: sizes.normal
    readonly property real emphasised: sizes.emphasised
    readonly property real slot: width / (root.viewModel.shareShown ? 4 : 3)

    implicitHeight: emphasised

    Item {
        width: root.slot
        height: root.height

        Row {
            id: mutePair

            anchors.centerIn: parent
            spacing: 4

            CallCircleAction {
                objectName: "call-mute"
                glyph: root.viewModel.muted ? "mic_off" : "mic"
                label: root.viewModel.muteLabel
                normalSize: root.normal
                emphasisedSize: root.emphasised
                ground: root.viewModel.muted ? AppTheme.colors.accentSoft : AppTheme.colors.raised
                onClicked: root.viewModel.toggleMute()
            }
            AudioDeviceChevron {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.devicesShown
                barHeight: root.normal
                stadium: true
                foreground: AppTheme.colors.ink
                ground: AppTheme.colors.raised
            }
        }
        // Hangs below the pair, outside the row's bounds, so the buttons stay in line.
        PushToTalkCaption {
            anchors.horizontalCenter: mutePair.horizontalCenter
            y: mutePair.y + root.normal + 4
            shown: root.viewModel.devicesShown && root.viewModel.pushToTalk
            color: AppTheme.colors.inkSoft
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Item {
        x: root.slot
        width: root.slot
        height: root.height

        CallCircleAction {
            objectName: "call-camera"
            anchors.centerIn: parent
            glyph: root.viewModel.cameraOn ? "videocam" : "videocam_off"
            label: root.viewModel.cameraLabel
            normalSize: root.normal
            emphasisedSize: root.emphasised
            actionable: !root.viewModel.cameraStarting
            ground: root.viewModel.cameraOn ? AppTheme.colors.accentSoft : AppTheme.colors.raised
            onClicked: root.viewModel.toggleCamera()
        }
    }
    Item {
        x: 2 * root.slot
        width: root.slot
        height: root.height
        visible: root.viewModel.shareShown

        CallCircleAction {
            objectName: "call-share"
            anchors.centerIn: parent
            glyph: root.viewModel.sharing ? "stop_screen_share" : "screen_share_outlined"
            label: root.viewModel.shareLabel
            normalSize: root.normal
            emphasisedSize: root.emphasised
            actionable: root.viewModel.shareEnabled
            ground: root.viewModel.sharing ? AppTheme.colors.accentSoft : AppTheme.colors.raised
            onClicked: root.viewModel.share()
        }
    }
    Item {
        x: root.width - root.slot
        width: root.slot
        height: root.height

        CallCircleAction {
            objectName: "call-hangup"
            anchors.centerIn: parent
            glyph: "call_end"
            label: qsTrId("callHangUp")
            emphasised: true
            normalSize: root.normal
            emphasisedSize: root.emphasised
            ground: AppTheme.colors.danger
            ink: "white"
            onClicked: root.viewModel.hangUp()
        }
    }
}
