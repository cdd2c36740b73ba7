pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Bots

// The command form in the composer's place: the header with the command, its bot and the close
// button; one field per shown blank (text for the typed kinds, a picker box for the others); "More"
// while optional blanks wait behind it; the send button, live while the draft is ready. Every key
// of its fields goes to the model first (Escape closes, Enter sends or walks to a missing blank).
FocusScope {
    id: form

    required property CommandFormModel model

    objectName: "command-form"
    implicitWidth: 560
    implicitHeight: Math.min(form.model.maxHeight, box.implicitHeight)

    function route(event, blankName, composing) {
        if (form.model.handleKeyEvent(event.key, event.modifiers, event.isAutoRepeat, true, blankName, composing))
            event.accepted = true
    }
    function inputOf(blankName) {
        for (let i = 0; i < fields.count; ++i) {
            const field = fields.itemAt(i)
            if (field && field.blankName === blankName)
                return field.input
        }
        return null
    }
    function openPicker(blankName) {
        const picker = form.model.pickerFor(blankName)
        if (picker === null)
            return
        sheet.picker = picker
        sheet.open()
    }

    Connections {
        target: form.model
        function onFocusRequested(blankName) {
            focusLater.blankName = blankName
            focusLater.restart()
        }
        function onPickerRequested(blankName) { form.openPicker(blankName) }
    }
    Component.onCompleted: {
        const first = form.model.firstFocus()
        if (first.length > 0) {
            focusLater.blankName = first
            focusLater.restart()
        } else if (!form.model.hasBlanks) {
            ownNode.forceActiveFocus()
        }
    }

    // The focus goes to a field once the fields are laid out.
    Timer {
        id: focusLater

        property string blankName

        interval: 0
        onTriggered: {
            const input = form.inputOf(blankName)
            if (input)
                input.forceActiveFocus()
        }
    }
    Item {
        id: ownNode

        objectName: "command-form-node"
        focus: !form.model.hasBlanks
        Keys.onPressed: event => form.route(event, "", false)
    }
    Rectangle {
        id: box

        anchors.fill: parent
        implicitHeight: column.implicitHeight + 16
        radius: 10
        color: AppTheme.colors.surface
        border.color: AppTheme.colors.line
        border.width: 1

        Column {
            id: column

            x: 12
            y: 8
            width: box.width - 24
            spacing: 8

            Row {
                width: parent.width
                height: 36
                spacing: 8

                StyledText {
                    objectName: "command-form-header"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - 100)
                    text: BotWords.formHeader(form.model.commandName, form.model.botName)
                    textStyle: AppTheme.text.smallStrong
                    color: AppTheme.colors.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                BotTag { anchors.verticalCenter: parent.verticalCenter }
                Item { width: Math.max(0, parent.width - x - 36 - 8); height: 1 }
                IconButton {
                    objectName: "command-form-close"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "close"
                    label: qsTrId("botFormClose")
                    onClicked: form.model.close()
                }
            }
            Flickable {
                id: scroller

                width: parent.width
                height: Math.min(contentHeight, Math.max(0, form.model.maxHeight - 36 - 52 - 32))
                contentHeight: fieldColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                Column {
                    id: fieldColumn

                    width: scroller.width
                    spacing: 10

                    Repeater {
                        id: fields

                        model: form.model

                        Column {
                            id: field

                            required property string name
                            required property int kind
                            required property bool typed
                            required property bool required
                            required property string text
                            required property string picked
                            required property string hint
                            required property bool invalid
                            required property bool clearable
                            required property string inputPattern
                            readonly property string blankName: name
                            readonly property Item input: typed ? textBox : pickerBox

                            width: fieldColumn.width
                            spacing: 4

                            StyledText {
                                text: BotWords.blankLabel(field.name, field.kind, field.required, Qt.uiLanguage)
                                textStyle: AppTheme.text.caption
                                color: AppTheme.colors.inkSoft
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                width: parent.width
                            }
                            T.TextField {
                                id: textBox

                                objectName: field.typed ? "command-blank-" + field.name : ""
                                visible: field.typed
                                width: parent.width
                                height: visible ? 36 : 0
                                leftPadding: 10
                                rightPadding: 10
                                text: field.text
                                placeholderText: field.hint
                                placeholderTextColor: AppTheme.colors.inkFaint
                                color: AppTheme.colors.ink
                                font: form.model.wide ? AppTheme.text.bodyDense.font : AppTheme.text.body.font
                                verticalAlignment: TextInput.AlignVCenter
                                selectByMouse: true
                                inputMethodHints: field.kind === 1 ? Qt.ImhFormattedNumbersOnly
                                                  : field.kind === 2 ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
                                validator: RegularExpressionValidator {
                                    regularExpression: field.inputPattern.length > 0 ? /[-+0-9.,]*/ : /[\s\S]*/
                                }
                                onTextEdited: form.model.setText(field.name, text)
                                Keys.onPressed: event => form.route(event, field.name, textBox.inputMethodComposing)
                                background: Rectangle {
                                    radius: 6
                                    color: AppTheme.colors.raised
                                    border.width: field.invalid || textBox.activeFocus ? 2 : 1
                                    border.color: field.invalid ? AppTheme.colors.danger
                                                  : textBox.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line
                                }
                            }
                            Rectangle {
                                id: pickerBox

                                objectName: field.typed ? "" : "command-blank-" + field.name
                                visible: !field.typed
                                width: parent.width
                                height: visible ? 36 : 0
                                radius: 6
                                color: AppTheme.colors.raised
                                border.width: field.invalid || pickerBox.activeFocus ? 2 : 1
                                border.color: field.invalid ? AppTheme.colors.danger
                                              : pickerBox.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line
                                activeFocusOnTab: !field.typed
                                Keys.onPressed: event => {
                                    form.route(event, field.name, false)
                                    if (!event.accepted && (event.key === Qt.Key_Space)) {
                                        form.openPicker(field.name)
                                        event.accepted = true
                                    }
                                }

                                StyledText {
                                    x: 10
                                    width: parent.width - 56
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: field.picked.length > 0 ? field.picked : field.hint
                                    textStyle: AppTheme.text.body
                                    color: field.picked.length > 0 ? AppTheme.colors.ink : AppTheme.colors.inkFaint
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: {
                                        pickerBox.forceActiveFocus()
                                        form.openPicker(field.name)
                                    }
                                }
                                Icon {
                                    visible: !field.clearable
                                    anchors.right: parent.right
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "expand_more"
                                }
                                IconButton {
                                    objectName: "command-blank-clear-" + field.name
                                    visible: field.clearable
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    glyph: "close"
                                    glyphSize: 16
                                    label: qsTrId("botFormClear")
                                    onClicked: form.model.clear(field.name)
                                }
                            }
                        }
                    }
                }
            }
            Row {
                width: parent.width
                height: 40
                spacing: 8

                TextButton {
                    id: more

                    objectName: "command-form-more"
                    visible: form.model.moreNames.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - 52)
                    leftPadding: 4
                    text: "+ " + BotWords.moreButton(form.model.moreNames, Qt.uiLanguage)
                    onClicked: form.model.showMore()
                }
                Item { width: Math.max(0, parent.width - (more.visible ? more.width + 8 : 0) - 36 - 8); height: 1 }
                SendButton {
                    objectName: "command-form-send"
                    anchors.verticalCenter: parent.verticalCenter
                    canSend: form.model.ready
                    sends: true
                    onSend: form.model.send()
                }
            }
        }
    }
    BlankPickerSheet { id: sheet }
}
