import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.Voice

// A watched share's sound for the user alone: the speaker mutes it and keeps the loudness, the
// slider sets 0 to 200 % in 5 % steps. Touch-sized in compact windows.
Row {
    id: root

    required property ShareSoundVolume control
    property color tint: AppTheme.colors.inkSoft

    objectName: "share-sound-control"
    spacing: 4

    T.Button {
        id: mute

        objectName: "share-sound-mute"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: root.control.largeTargets ? 44 : 24
        implicitHeight: implicitWidth
        padding: 0
        hoverEnabled: true
        Accessible.name: root.control.tooltip
        onClicked: root.control.toggleMute()

        contentItem: Icon {
            name: root.control.muted ? "volume_off" : "volume_up"
            size: 16
            color: root.tint
        }
        background: Rectangle {
            radius: 6
            color: mute.down || mute.hovered ? AppTheme.colors.raised : "transparent"
        }
        HoverLabelOnDemand {
            anchors.fill: parent
            text: root.control.tooltip
            shown: mute.hovered
        }
    }
    T.Slider {
        id: slider

        objectName: "share-sound-volume"
        anchors.verticalCenter: parent.verticalCenter
        width: 104
        height: root.control.largeTargets ? 44 : 28
        from: 0
        to: 2
        stepSize: 0.05
        snapMode: T.Slider.SnapAlways
        value: root.control.volume
        live: true
        hoverEnabled: true
        Accessible.name: root.control.valueLabel
        onMoved: root.control.setVolume(slider.value)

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
                color: root.control.muted ? AppTheme.colors.inkFaint : AppTheme.colors.accent
            }
        }
        handle: Rectangle {
            x: slider.visualPosition * (slider.width - width)
            y: (slider.height - height) / 2
            width: 14
            height: 14
            radius: 7
            color: root.control.muted ? AppTheme.colors.inkFaint : AppTheme.colors.accent
        }
        HoverLabelOnDemand {
            anchors.fill: parent
            text: root.control.valueLabel
            shown: slider.pressed || slider.hovered
            delay: 0
        }
    }
}
