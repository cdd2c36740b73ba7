import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A selectable row of a popover: a 16-pixel leading box (a check mark in `accent` when selected,
// else the icon), the title in `bodyDense` and an optional subtitle in `caption`, each cut to one
// line; tinted with `hover` while hovered, pressed or focused. Enter or Space taps it. With
// `autofocus` (callers set it on the selected row) it takes the focus when first shown.
T.AbstractButton {
    id: row

    property string title
    property string subtitle
    property string accessibleLabel
    property string glyph
    property bool selected: false
    property bool autofocus: false

    implicitWidth: leftPadding + rightPadding + 24 + Math.max(heading.implicitWidth, note.implicitWidth)
    implicitHeight: Math.max(32, texts.implicitHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel.length > 0 ? accessibleLabel : title
    Accessible.selectable: true
    Accessible.selected: selected

    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    Component.onCompleted: {
        if (autofocus)
            forceActiveFocus(Qt.OtherFocusReason)
    }

    contentItem: Item {
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.selected || row.glyph.length > 0
            name: row.selected ? "check" : row.glyph
            size: 16
            color: row.selected ? AppTheme.colors.accent : AppTheme.colors.ink
        }
        Column {
            id: texts

            x: 24
            width: parent.width - x
            anchors.verticalCenter: parent.verticalCenter

            StyledText {
                id: heading

                width: parent.width
                text: row.title
                textStyle: AppTheme.text.bodyDense
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StyledText {
                id: note

                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    background: Rectangle {
        color: row.hovered || row.down || row.activeFocus ? AppTheme.colors.hover : "transparent"

        FocusRing { shown: row.visualFocus; radius: 0 }
    }
}
