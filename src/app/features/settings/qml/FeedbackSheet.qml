pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.Settings

// The feedback form in its frame, under a toast host of its own so that a failure shows on the
// sheet: the kind, the words (4 to 8 lines, at most 2000 characters, with a counter), what is sent
// with them, Cancel and Send. A send done closes the sheet with true.
ToastsAbove {
    id: root

    required property FeedbackFormModel viewModel

    width: parent ? parent.width : 480
    implicitHeight: frame.implicitHeight

    Connections {
        target: root.viewModel

        function onSent() {
            OverlayPresenter.close(root, true)
        }
    }
    FormDialogFrame {
        id: frame

        width: root.width
        title: qsTrId("feedbackTitle")

        Column {
            width: parent.width
            spacing: 12

            SegmentedControl {
                objectName: "feedback-type"
                width: parent.width
                stretch: true
                readOnly: root.viewModel.sending
                selected: root.viewModel.kind
                readonly property var kinds: root.viewModel.kinds
                options: kinds.map((kind, index) => ({ value: index, label: kind.label, key: kind.key }))
                onPicked: (value) => root.viewModel.kind = value
            }
            Rectangle {
                id: box

                width: parent.width
                height: Math.min(Math.max(words.contentHeight, 4 * lineHeight), 8 * lineHeight) + 24
                readonly property real lineHeight: AppTheme.text.body.lineHeight
                radius: 8
                color: AppTheme.colors.surface
                border.width: words.activeFocus ? 2 : 1
                border.color: words.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line

                Flickable {
                    id: scroller

                    x: 12
                    y: 12
                    width: parent.width - 24
                    height: parent.height - 24
                    contentHeight: words.contentHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    T.TextArea.flickable: T.TextArea {
                        id: words

                        objectName: "feedback-words"
                        focus: true
                        padding: 0
                        wrapMode: TextEdit.Wrap
                        enabled: !root.viewModel.sending
                        font.family: AppTheme.text.body.family
                        font.pixelSize: AppTheme.text.body.pixelSize
                        font.weight: AppTheme.text.body.weight
                        color: AppTheme.colors.ink
                        selectionColor: AppTheme.colors.accentSoft
                        selectedTextColor: AppTheme.colors.ink
                        Accessible.name: root.viewModel.hint
                        // Further input past the limit is refused.
                        onTextChanged: if (length > root.viewModel.maxCharacters) remove(root.viewModel.maxCharacters, length)

                        StyledText {
                            anchors.fill: parent
                            visible: words.length === 0 && words.preeditText.length === 0
                            text: root.viewModel.hint
                            color: AppTheme.colors.inkSoft
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            StyledText {
                objectName: "feedback-counter"
                anchors.right: parent.right
                text: words.length + " / " + root.viewModel.maxCharacters
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
            Row {
                objectName: "feedback-sent-with"
                width: parent.width
                spacing: 6

                Icon {
                    id: info

                    name: "info_outline"
                    size: 16
                }
                StyledText {
                    width: parent.width - info.width - 6
                    text: root.viewModel.sentWith
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }
            FormDialogActions {
                width: parent.width

                FilledButton {
                    objectName: "feedback-send"
                    text: qsTrId("feedbackSend")
                    enabled: root.viewModel.canSend(words.text)
                    onClicked: root.viewModel.send(words.text)
                }
            }
        }
    }
}
