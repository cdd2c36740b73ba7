import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.CallControls

// The small up-arrow beside a mute control that opens the audio devices menu, where audio devices
// are picked during calls; elsewhere it takes no room. Its height, shape and colours come from
// where it sits.
T.Button {
    id: control

    property real barHeight: 40
    property color foreground: AppTheme.colors.ink
    property color ground: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.07)
    property bool stadium: false
    // Set by the kit while this chevron's menu is open: the pointer still rests here after the
    // click, and the label would stand over the menu's last row.
    property bool menuOpen: false

    objectName: "audio-device-chevron"
    visible: CallControlsKit.picksAudioDevices()
    implicitWidth: visible ? 20 : 0
    implicitHeight: visible ? barHeight : 0
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: qsTrId("callAudioDevices")
    onClicked: CallControlsKit.openAudioDevices(control)

    background: Rectangle {
        radius: control.stadium ? height / 2 : 8
        color: control.ground

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(control.foreground.r, control.foreground.g, control.foreground.b,
                           control.down ? 0.14 : control.hovered ? 0.08 : 0)

            Behavior on color {
                ColorAnimation { duration: AppTheme.reducedMotion ? 0 : 120 }
            }
        }
        FocusRing { shown: control.visualFocus; radius: parent.radius }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: "keyboard_arrow_up"
            size: 16
            color: control.foreground
        }
    }
    HoverLabel {
        visible: control.hovered && !control.menuOpen
        text: qsTrId("callAudioDevices")
    }
}
