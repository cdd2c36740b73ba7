import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.Bots

// One editable text of a bot's page: the field (one line where Enter saves, or one to four lines
// where Enter breaks the line), the note, the counter in code points (danger once over the limit)
// and "Save" while the text differs from the saved value.
Column {
    id: root

    required property BotTextFieldModel model

    objectName: root.model.fieldKey
    spacing: 4

    InputField {
        id: input

        objectName: root.model.fieldKey + "-input"
        width: parent.width
        visible: !root.model.multiline
        label: root.model.label
        hint: root.model.hint
        enabled: root.model.editable && !root.model.saving
        field.inputMethodHints: Qt.ImhNoPredictiveText
        field.onTextEdited: root.model.text = input.text
        field.onAccepted: root.model.save()
    }
    Binding {
        target: input
        property: "text"
        value: root.model.text
        when: !root.model.multiline
    }
    Rectangle {
        id: box

        width: parent.width
        visible: root.model.multiline
        height: flick.y + flick.height + 12
        radius: 8
        color: AppTheme.colors.surface
        border.width: area.activeFocus ? 2 : 1
        border.color: area.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line
        opacity: area.enabled ? 1 : 0.6

        StyledText {
            id: floated

            x: 12
            y: 8
            width: parent.width - 24
            text: root.model.label
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            elide: Text.ElideRight
        }
        Flickable {
            id: flick

            x: 12
            y: floated.y + floated.height
            width: parent.width - 24
            height: Math.min(Math.max(area.contentHeight, AppTheme.text.body.lineHeight), AppTheme.text.body.lineHeight * 4)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            T.TextArea.flickable: T.TextArea {
                id: area

                objectName: root.model.fieldKey + "-area"
                padding: 0
                enabled: root.model.editable && !root.model.saving
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: AppTheme.text.body.font
                color: AppTheme.colors.ink
                selectionColor: AppTheme.colors.accentSoft
                selectedTextColor: AppTheme.colors.ink
                Accessible.name: root.model.label
                onTextChanged: if (area.text !== root.model.text) root.model.text = area.text
            }
        }
    }
    Binding {
        target: area
        property: "text"
        value: root.model.text
        when: root.model.multiline
    }
    Item {
        width: parent.width
        implicitHeight: Math.max(note.implicitHeight, counter.implicitHeight)

        StyledText {
            id: note

            x: 12
            width: parent.width - counter.implicitWidth - 36
            text: root.model.note
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        StyledText {
            id: counter

            objectName: root.model.fieldKey + "-counter"
            anchors.right: parent.right
            anchors.rightMargin: 12
            text: root.model.counter
            textStyle: AppTheme.text.caption
            color: root.model.over ? AppTheme.colors.danger : AppTheme.colors.inkFaint
        }
    }
    Item {
        width: parent.width
        height: save.implicitHeight
        visible: root.model.saveShown

        FilledButton {
            id: save

            objectName: root.model.fieldKey + "-save"
            anchors.right: parent.right
            enabled: root.model.ready && !root.model.saving
            text: root.model.saveLabel
            onClicked: root.model.save()
        }
    }
}
