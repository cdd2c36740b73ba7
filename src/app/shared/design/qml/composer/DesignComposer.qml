import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The message field at the foot of a thread: a rounded box with an optional bar, the attach
// button, the growing field (one to six lines), the emoji button and the send button, and the hold
// line under it. Every rule is the model's: keys go to `keyEvent` before the field sees them,
// edits to `fieldEdited`, and the field follows the controller's value.
Item {
    id: root

    required property DesignComposerModel viewModel
    // Drawn above the field inside the box (a ComposerBar), when given.
    property Component bar: null
    readonly property alias field: field

    objectName: "design-composer"
    implicitWidth: 480
    implicitHeight: box.height + (hold.visible ? hold.height + 6 : 0)
    opacity: viewModel.enabled ? 1 : 0.45

    // A change the controller made itself (a restore, a pick, an emoji): the field takes its text
    // and selection. The field's own edits reach the controller before this runs, so they match.
    function syncFromController() {
        const controller = root.viewModel
        if (field.text === controller.text)
            return
        const start = controller.selectionStart
        const end = controller.selectionEnd
        field.text = controller.text
        if (end >= 0)
            field.select(start, end)
    }

    // The focus the host asked for when it opened the chat: taken once the field shows and is
    // enabled; FocusRules leaves it where it is while another text field or an open overlay holds it.
    // Asked after the turn's changes settle, when the view it replaces has gone or hidden. Shown
    // again (its branch chosen again, the chat opened anew from elsewhere) it takes the focus that
    // stayed on a view now hidden.
    function takeFocusOnShow() {
        if (!root.visible || !field.enabled)
            return
        if (!root.viewModel.focusOnShow) {
            FocusRules.takeFocusLeftOffScreen(field)
            return
        }
        root.viewModel.clearFocusOnShow()
        FocusRules.takeFocus(field)
    }
    function takeFocusOnShowLater() { settled.restart() }

    Component.onCompleted: {
        syncFromController()
        viewModel.attachHighlighter(field.textDocument)
        takeFocusOnShowLater()
    }
    onVisibleChanged: takeFocusOnShowLater()
    Timer {
        id: settled

        interval: 0
        onTriggered: root.takeFocusOnShow()
    }
    Connections {
        target: root.viewModel
        function onValueChanged() { root.syncFromController() }
        function onFocusRequested() {
            if (!field.activeFocus)
                field.forceActiveFocus()
        }
        function onFocusOnShowChanged() { root.takeFocusOnShowLater() }
    }

    Rectangle {
        id: box

        objectName: "composer-box"
        width: parent.width
        height: column.implicitHeight
        radius: 14
        color: root.viewModel.enabled ? AppTheme.colors.raised : AppTheme.colors.canvas
        border.width: 1
        border.color: hold.visible ? AppTheme.colors.danger
                    : field.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line

        Behavior on color { ColorAnimation { duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.2, 1.0, 1, 1] } }
        Behavior on border.color { ColorAnimation { duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.2, 1.0, 1, 1] } }

        Column {
            id: column

            width: parent.width

            Loader {
                width: parent.width
                active: root.bar !== null
                visible: active
                sourceComponent: root.bar
            }
            Item {
                id: inputRow

                width: parent.width
                implicitHeight: Math.max(36, flick.height) + 8

                IconButton {
                    id: attach

                    objectName: root.viewModel.attachKey
                    visible: root.viewModel.hasAttach
                    x: 4
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    glyph: "attach_file"
                    label: root.viewModel.attachTooltip
                    focusPolicy: Qt.NoFocus
                    onClicked: root.viewModel.attachPressed()

                    Icon {
                        visible: root.viewModel.attachBadge.length > 0
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 2
                        name: root.viewModel.attachBadge
                        size: 12
                    }
                }
                Flickable {
                    id: flick

                    readonly property real lineHeight: root.viewModel.dense ? 21 : 22
                    x: attach.visible ? attach.x + attach.width : 4
                    width: emoji.x - x - (emoji.visible ? 0 : 4)
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    // One to six lines; beyond that the field scrolls (the text area keeps its caret in view).
                    height: Math.min(field.contentHeight, lineHeight * 6) + field.topPadding + field.bottomPadding
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    T.TextArea.flickable: T.TextArea {
                        id: field

                        objectName: "composer-field"
                        enabled: root.viewModel.enabled
                        focus: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: root.viewModel.dense ? AppTheme.text.bodyDense.font : AppTheme.text.body.font
                        color: AppTheme.colors.ink
                        selectionColor: AppTheme.colors.accentSoft
                        selectedTextColor: AppTheme.colors.ink
                        topPadding: root.viewModel.verticalPadding
                        bottomPadding: root.viewModel.verticalPadding
                        leftPadding: root.viewModel.startPadding
                        rightPadding: 4
                        Accessible.name: placeholder.text

                        onEnabledChanged: root.takeFocusOnShowLater()
                        onTextChanged: root.viewModel.fieldEdited(text, selectionStart, selectionEnd)
                        onSelectionStartChanged: root.viewModel.fieldEdited(text, selectionStart, selectionEnd)
                        onSelectionEndChanged: root.viewModel.fieldEdited(text, selectionStart, selectionEnd)
                        Keys.onPressed: (event) => {
                            event.accepted = root.viewModel.keyEvent(event.key, event.modifiers, true,
                                                                     event.isAutoRepeat, field.inputMethodComposing)
                        }
                        Keys.onReleased: (event) => {
                            event.accepted = root.viewModel.keyEvent(event.key, event.modifiers, false,
                                                                     event.isAutoRepeat, field.inputMethodComposing)
                        }

                        StyledText {
                            id: placeholder

                            objectName: "composer-placeholder"
                            x: field.leftPadding
                            y: field.topPadding
                            width: field.width - field.leftPadding - field.rightPadding
                            visible: field.text.length === 0 && field.preeditText.length === 0
                            // Read through `hint` so that a new hint (a language switch) redraws it.
                            text: root.viewModel.hint.length >= 0 ? root.viewModel.placeholderFor(width) : ""
                            textStyle: root.viewModel.dense ? AppTheme.text.bodyDense : AppTheme.text.body
                            color: AppTheme.colors.inkSoft
                            wrapMode: Text.Wrap
                            maximumLineCount: root.viewModel.placeholderOneLine ? 1 : 100
                            elide: Text.ElideRight
                        }
                    }
                }
                IconButton {
                    id: emoji

                    objectName: "composer-emoji"
                    visible: root.viewModel.showEmoji
                    x: send.x - 4 - (visible ? width : 0)
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    glyph: "sentiment_satisfied_alt_outlined"
                    label: qsTrId("emojiLabel")
                    focusPolicy: Qt.NoFocus
                    onClicked: root.viewModel.emojiPressed(emoji)
                }
                SendButton {
                    id: send

                    objectName: "composer-send"
                    x: parent.width - width - 4
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    canSend: root.viewModel.enabled && root.viewModel.sendable
                    sends: true
                    onSend: root.viewModel.send()
                }
            }
        }
    }
    Row {
        id: hold

        objectName: "composer-hold-line"
        anchors.top: box.bottom
        anchors.topMargin: 6
        x: 2
        spacing: 6
        visible: root.viewModel.holdLine.length > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.viewModel.holdLine

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "timer_outlined"
            size: 14
            color: AppTheme.colors.dangerInk
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.viewModel.holdLine
            textStyle: AppTheme.text.sized(AppTheme.text.small, 12, 1.35)
            color: AppTheme.colors.dangerInk
        }
    }
}
