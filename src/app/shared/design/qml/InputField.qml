import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// A filled text field with a floating label, a hint, and a helper or error text of up to 3 lines.
// The label's room above the text is kept while it stands in the empty field, so that the field
// keeps its height when the label floats and moves nothing below it; a press anywhere in the box
// puts the caret in the field.
FocusScope {
    id: root

    property alias text: field.text
    property alias field: field
    property string label
    property string hint
    property string helperText
    property string errorText
    // 8 for the theme's fields; the name form's outlined field has 4.
    property real radius: 8
    readonly property bool hasError: errorText.length > 0

    implicitWidth: 280
    implicitHeight: box.height + (note.visible ? note.height + 4 : 0)

    Rectangle {
        id: box

        width: parent.width
        height: Math.max(48, field.implicitHeight + (root.label.length > 0 ? floated.implicitHeight : 0) + 24)
        radius: root.radius
        color: AppTheme.colors.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: root.hasError ? AppTheme.colors.danger : field.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line

        // Beneath the field: a press on the box's padding reaches the field.
        MouseArea {
            anchors.fill: parent
            enabled: field.enabled
            cursorShape: Qt.IBeamCursor
            onPressed: field.forceActiveFocus(Qt.MouseFocusReason)
        }
        StyledText {
            id: floated

            x: 12
            y: 8
            width: parent.width - 24
            visible: root.label.length > 0 && (field.activeFocus || field.text.length > 0)
            text: root.label
            textStyle: AppTheme.text.small
            color: root.hasError ? AppTheme.colors.danger : AppTheme.colors.inkSoft
            elide: Text.ElideRight
        }
        T.TextField {
            id: field

            objectName: "input-field-text"
            x: 12
            y: floated.visible ? floated.y + floated.height : (box.height - height) / 2
            width: parent.width - 24
            implicitHeight: Math.max(contentHeight, AppTheme.text.body.lineHeight)
            focus: true
            padding: 0
            // Part by part, as StyledText binds it, so that a form may change the size or spacing.
            font.family: AppTheme.text.body.family
            font.pixelSize: AppTheme.text.body.pixelSize
            font.weight: AppTheme.text.body.weight
            font.letterSpacing: AppTheme.text.body.letterSpacing
            // The platform's mask, "●", is not in the text faces: its bullets came large from
            // another face. "•" is in both.
            passwordCharacter: "\u2022"
            color: AppTheme.colors.ink
            selectionColor: AppTheme.colors.accentSoft
            selectedTextColor: AppTheme.colors.ink
            verticalAlignment: TextInput.AlignVCenter
            Accessible.name: root.label.length > 0 ? root.label : root.hint

            // The hint while empty; the label itself stands in the empty field until it floats.
            StyledText {
                anchors.fill: parent
                visible: field.text.length === 0 && field.preeditText.length === 0
                text: field.activeFocus || root.label.length === 0 ? root.hint : root.label
                color: AppTheme.colors.inkSoft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }
    StyledText {
        id: note

        anchors.top: box.bottom
        anchors.topMargin: 4
        x: 12
        width: parent.width - 24
        visible: text.length > 0
        text: root.hasError ? root.errorText : root.helperText
        textStyle: AppTheme.text.caption
        color: root.hasError ? AppTheme.colors.danger : AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
