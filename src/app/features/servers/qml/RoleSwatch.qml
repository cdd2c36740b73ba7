import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One colour of the role form's picker: a 32-pixel disc (transparent with a reset glyph for "No
// colour"), ringed in the accent colour when it is the draft's. Disabled swatches are faded and
// take no taps.
T.AbstractButton {
    id: control

    property string label
    // "#rrggbb", or "" for "No colour".
    property string swatchColor
    property bool selected: false

    implicitWidth: 32
    implicitHeight: 32
    padding: 0
    opacity: enabled ? 1 : 0.4
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    background: Rectangle {
        radius: width / 2
        color: control.swatchColor === "" ? "transparent" : control.swatchColor
        border.width: control.selected ? 3 : 1
        border.color: control.selected ? AppTheme.colors.accent : AppTheme.colors.line
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            visible: control.swatchColor === ""
            name: "format_color_reset"
            size: 16
        }
    }
    FocusRing {
        shown: control.visualFocus
    }
}
