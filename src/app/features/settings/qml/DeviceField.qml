import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A device's field: the ticked device, "System default" or why there is none; opens its list when
// there is one.
T.AbstractButton {
    id: root

    // {text, muted, opens, label}
    required property var field

    implicitHeight: 44
    enabled: root.field.opens
    hoverEnabled: true
    Accessible.role: root.field.opens ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.field.label
    Accessible.description: root.field.text

    background: Rectangle {
        radius: 8
        color: root.hovered ? AppTheme.colors.hover : "transparent"
        border.width: 1
        border.color: AppTheme.colors.line
        FocusRing { shown: root.visualFocus }
    }
    contentItem: Item {
        StyledText {
            x: 12
            width: parent.width - 48
            anchors.verticalCenter: parent.verticalCenter
            text: root.field.text
            color: root.field.muted ? AppTheme.colors.inkSoft : AppTheme.colors.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: root.field.opens
            name: "unfold_more"
            size: 18
        }
    }
}
