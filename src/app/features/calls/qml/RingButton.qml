import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A wide button of the ring screens: an icon and a label in white on a coloured ground.
T.Button {
    id: control

    property string glyph
    property string label
    property color ground: AppTheme.colors.accent
    property color ink: "white"

    implicitHeight: 56
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        radius: 28
        color: control.ground

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(1, 1, 1, control.down ? 0.16 : control.hovered ? 0.08 : 0)
        }
        FocusRing { shown: control.visualFocus; radius: 28 }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.glyph
                size: 24
                color: control.ink
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: control.label
                textStyle: AppTheme.text.atMedium(AppTheme.text.bodyLarge)
                color: control.ink
            }
        }
    }
}
