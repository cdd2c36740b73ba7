import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The button of every destructive action outside menus: an outlined red button that fills faintly
// red under the pointer (12 %) and more while pressed (22 %); disabled, its text and outline fade
// to 45 % and it shows no fill.
T.Button {
    id: control

    // An icon at 16 before the text (the bulk toolbar's verbs); none when empty.
    property string glyph
    readonly property color danger: AppTheme.colors.danger
    readonly property color ink: Qt.rgba(danger.r, danger.g, danger.b, enabled ? 1 : 0.45)

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true

    contentItem: Row {
        spacing: 6

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.glyph.length > 0
            name: control.glyph
            size: 16
            color: control.ink
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
            color: control.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        objectName: "danger-button-ground"
        radius: 8
        color: !control.enabled ? "transparent"
             : control.down ? Qt.rgba(control.danger.r, control.danger.g, control.danger.b, 0.22)
             : control.hovered ? Qt.rgba(control.danger.r, control.danger.g, control.danger.b, 0.12) : "transparent"
        border.width: 1
        border.color: control.ink

        FocusRing { shown: control.visualFocus }
    }
}
