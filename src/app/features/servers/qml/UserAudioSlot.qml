import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.Servers

// How loud another person sounds here and whether they are muted for the caller only: "Volume"
// with the value and a reset button, a slider from 0 to 200 % in 5 % steps (a double tap resets
// it), and "Mute for me" with its switch. Nothing goes to the service.
Column {
    id: root

    required property UserAudioSlotModel model
    // RowActionStyle: 0 menu, 1 sheet.
    property int style: 0

    objectName: "user-card-audio"
    width: 280
    topPadding: 4
    bottomPadding: 4
    spacing: 2

    Item {
        x: 12
        width: root.width - 24
        height: 28

        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("userCardVolume")
            textStyle: AppTheme.text.bodyDense
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            StyledText {
                objectName: "user-card-volume-value"
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.volumeText
                textStyle: AppTheme.text.bodyDense
                color: AppTheme.colors.inkSoft
            }
            IconButton {
                objectName: "user-card-volume-reset"
                glyph: "restart_alt"
                glyphSize: 16
                width: 24
                height: 24
                label: root.model.resetText
                onClicked: root.model.resetVolume()
            }
        }
    }
    T.Slider {
        id: slider

        objectName: "user-card-volume"
        x: 12
        width: root.width - 24
        height: 24
        from: 0
        to: 2
        stepSize: 0.05
        snapMode: T.Slider.SnapAlways
        value: root.model.volume
        live: true
        Accessible.name: root.model.volumeText
        onMoved: root.model.setVolume(slider.value)

        background: Rectangle {
            y: (slider.height - height) / 2
            width: slider.width
            height: 4
            radius: 2
            color: AppTheme.colors.line

            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: AppTheme.colors.accent
            }
        }
        handle: Rectangle {
            x: slider.visualPosition * (slider.width - width)
            y: (slider.height - height) / 2
            width: 14
            height: 14
            radius: 7
            color: AppTheme.colors.accent
        }
        TapHandler {
            objectName: "user-card-volume-reset-tap"
            onDoubleTapped: root.model.resetVolume()
        }
    }
    Item {
        objectName: "user-card-mute-for-me"
        x: 12
        width: root.width - 24
        height: 32

        Icon {
            id: speaker

            anchors.verticalCenter: parent.verticalCenter
            name: root.model.muted ? "volume_off" : "volume_up"
            size: 16
            color: AppTheme.colors.ink
        }
        StyledText {
            anchors.left: speaker.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("userCardMuteForMe")
            textStyle: AppTheme.text.bodyDense
        }
        TapHandler {
            onTapped: root.model.toggleMuted()
        }
        DesignSwitch {
            objectName: "user-card-mute-switch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: root.model.muted
            onToggled: root.model.setMuted(checked)
        }
    }
}
