import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One emoji of the picker's grid, in the current tone; highlighted on desktop surfaces.
T.AbstractButton {
    id: cell

    required property var modelData
    property EmojiPickerModel picker: null
    readonly property bool highlighted: picker !== null && picker.desktop && picker.highlight === modelData.index

    objectName: "emoji-" + modelData.emoji
    width: picker ? picker.cellWidth : 40
    height: picker ? picker.extent : 40
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: modelData.name
    Accessible.selected: highlighted
    onHoveredChanged: if (hovered && picker) picker.hover(modelData.index)
    onClicked: if (picker) picker.pick(modelData.index)

    background: Rectangle {
        radius: 6
        color: cell.highlighted ? AppTheme.colors.hover : "transparent"

        Behavior on color { ColorAnimation { duration: AppTheme.reducedMotion ? 0 : 200 } }
    }
    contentItem: EmojiText {
        text: cell.modelData.glyph
        size: cell.picker && !cell.picker.desktop ? 28 : 24
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        lineHeight: 1.2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
    }
}
