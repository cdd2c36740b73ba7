import QtQuick
import Ravok.Design

// The face of a row action and of a popover row: the glyph (or check mark), a gap, the label over
// an optional subtitle, each one line cut with an ellipsis, and a chevron at the end when the
// entry opens a submenu.
Item {
    id: face

    property string glyph
    property bool hasCheck: false
    property bool checked: false
    property real glyphSize: 16
    property real gap: 8
    property string label
    property var labelStyle: AppTheme.text.bodyDense
    property string subtitle
    property color ink: AppTheme.colors.ink
    property bool chevron: false
    property real chevronSize: 16
    property color chevronInk: ink

    implicitWidth: leading.width + gap + Math.max(title.implicitWidth, note.visible ? note.implicitWidth : 0)
                   + (chevron ? 8 + trailing.width : 0)
    implicitHeight: Math.max(leading.height, texts.implicitHeight)

    ActionGlyph {
        id: leading

        anchors.verticalCenter: parent.verticalCenter
        icon: face.glyph
        hasCheck: face.hasCheck
        checked: face.checked
        size: face.glyphSize
        color: face.ink
    }
    Column {
        id: texts

        anchors.verticalCenter: parent.verticalCenter
        x: leading.width + face.gap
        width: Math.max(0, parent.width - x - (face.chevron ? trailing.width + 8 : 0))

        StyledText {
            id: title

            width: parent.width
            text: face.label
            textStyle: face.labelStyle
            color: face.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        StyledText {
            id: note

            width: parent.width
            visible: face.subtitle.length > 0
            text: face.subtitle
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Icon {
        id: trailing

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: face.chevron
        name: "chevron_right"
        size: face.chevronSize
        color: face.chevronInk
    }
}
