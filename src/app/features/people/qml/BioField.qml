import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// An outlined field of several lines (up to `visibleLines` shown, then it scrolls and keeps the
// caret in view) with a floating label and a help line; Enter breaks the line. The label's room
// is kept while it stands in the empty field (the box keeps its height when it floats), and a
// press anywhere in the box puts the caret in the text.
FocusScope {
    id: root

    property alias text: area.text
    property alias area: area
    property string label
    property string helperText
    property int visibleLines: 4

    implicitWidth: 280
    implicitHeight: box.height + (help.visible ? help.height + 4 : 0)

    Rectangle {
        id: box

        width: parent.width
        height: flick.y + flick.height + 12
        radius: 4
        color: AppTheme.colors.surface
        border.width: area.activeFocus ? 2 : 1
        border.color: area.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line

        // Beneath the text: a press on the box's padding reaches it.
        MouseArea {
            anchors.fill: parent
            enabled: area.enabled
            cursorShape: Qt.IBeamCursor
            onPressed: area.forceActiveFocus(Qt.MouseFocusReason)
        }
        StyledText {
            id: floated

            x: 12
            y: 8
            width: parent.width - 24
            visible: area.activeFocus || area.text.length > 0
            text: root.label
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            elide: Text.ElideRight
        }
        Flickable {
            id: flick

            x: 12
            y: floated.y + floated.implicitHeight
            width: parent.width - 24
            height: Math.min(Math.max(area.contentHeight, AppTheme.text.body.lineHeight),
                             AppTheme.text.body.lineHeight * root.visibleLines)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            T.TextArea.flickable: T.TextArea {
                id: area

                objectName: "bio-field-text"
                padding: 0
                focus: true
                wrapMode: TextEdit.Wrap
                font: AppTheme.text.body.font
                color: AppTheme.colors.ink
                selectionColor: AppTheme.colors.accentSoft
                selectedTextColor: AppTheme.colors.ink
                textFormat: TextEdit.PlainText
                Accessible.name: root.label

                StyledText {
                    visible: area.text.length === 0 && !area.activeFocus
                    text: root.label
                    color: AppTheme.colors.inkSoft
                }
            }
        }
    }
    StyledText {
        id: help

        anchors.top: box.bottom
        anchors.topMargin: 4
        x: 12
        width: parent.width - 24
        visible: text.length > 0
        text: root.helperText
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
}
