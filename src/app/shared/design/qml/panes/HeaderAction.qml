import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// An icon button among a pane header's actions; `active` while its pane or mode is open (the
// context pane gives keyboard focus back to the active one when it closes).
T.Button {
    id: control

    property string glyph
    property string tooltip
    property bool active: false
    // Marks the button for the context pane's search of the header action to return to.
    readonly property bool headerAction: true

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: tooltip

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.glyph
            size: 20
            color: control.active ? AppTheme.colors.accent : AppTheme.colors.inkSoft
        }
    }
    background: Rectangle {
        radius: 6
        color: control.active ? AppTheme.colors.accentSoft
             : control.down || control.hovered ? AppTheme.colors.hover : "transparent"
        FocusRing { shown: control.visualFocus; radius: 6 }
    }
    HoverLabel {
        text: control.tooltip
        visible: control.hovered && control.tooltip.length > 0
    }
}
