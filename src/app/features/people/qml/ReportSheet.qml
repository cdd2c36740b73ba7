pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.People

// The report form in its frame, scrolling: the reasons, a few optional words (2 to 5 lines, at most
// 500 characters, with a counter), the evidence switch with its preview when a stored message
// offers evidence, "Also block" when blocking is offered, the failure line, Cancel and "Send
// report". A send done closes the sheet with true.
Flickable {
    id: root

    required property ReportFormModel viewModel

    width: parent ? parent.width : 480
    implicitHeight: frame.implicitHeight
    contentHeight: frame.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Connections {
        target: root.viewModel

        function onSent() {
            OverlayPresenter.close(root, true)
        }
    }
    FormDialogFrame {
        id: frame

        width: root.width
        title: root.viewModel.title

        Column {
            width: parent.width
            spacing: 0

            StyledText {
                width: parent.width
                text: qsTrId("reportWhy")
                textStyle: AppTheme.text.atStrong(AppTheme.text.caption)
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 4
            }
            Repeater {
                // Set once: the labels follow the language through the model.
                model: 9

                DesignRadio {
                    id: reason

                    required property int index

                    objectName: "report-reason-" + root.viewModel.reasonWire(index)
                    width: parent.width
                    topPadding: 4
                    bottomPadding: 4
                    enabled: !root.viewModel.sending
                    checked: root.viewModel.reason === index
                    text: root.viewModel.reasonLabels[index]
                    onClicked: root.viewModel.chooseReason(index)
                }
            }
            Item {
                width: 1
                height: 8
            }
            Rectangle {
                id: box

                readonly property real lineHeight: AppTheme.text.body.lineHeight

                width: parent.width
                height: Math.min(Math.max(words.contentHeight, 2 * lineHeight), 5 * lineHeight) + 24
                radius: 8
                color: AppTheme.colors.surface
                border.width: words.activeFocus ? 2 : 1
                border.color: words.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line
                opacity: words.enabled ? 1 : 0.55

                Flickable {
                    x: 12
                    y: 12
                    width: parent.width - 24
                    height: parent.height - 24
                    contentHeight: words.contentHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    T.TextArea.flickable: T.TextArea {
                        id: words

                        objectName: "report-words"
                        padding: 0
                        wrapMode: TextEdit.Wrap
                        enabled: !root.viewModel.sending
                        font.family: AppTheme.text.body.family
                        font.pixelSize: AppTheme.text.body.pixelSize
                        font.weight: AppTheme.text.body.weight
                        color: AppTheme.colors.ink
                        selectionColor: AppTheme.colors.accentSoft
                        selectedTextColor: AppTheme.colors.ink
                        Accessible.name: qsTrId("reportWordsLabel")
                        // Further input past the limit is refused.
                        onTextChanged: if (length > root.viewModel.wordsMax) remove(root.viewModel.wordsMax, length)

                        StyledText {
                            anchors.fill: parent
                            visible: words.length === 0 && words.preeditText.length === 0
                            text: qsTrId("reportWordsLabel")
                            color: AppTheme.colors.inkSoft
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            StyledText {
                objectName: "report-words-counter"
                anchors.right: parent.right
                topPadding: 4
                text: words.length + " / " + root.viewModel.wordsMax
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
            Item {
                width: 1
                height: 8
                visible: root.viewModel.hasEvidence
            }
            Item {
                width: parent.width
                height: evidenceText.implicitHeight + 8
                visible: root.viewModel.hasEvidence

                Column {
                    id: evidenceText

                    width: parent.width - evidenceSwitch.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    StyledText {
                        width: parent.width
                        text: root.viewModel.evidenceTitle
                        wrapMode: Text.Wrap
                    }
                    StyledText {
                        width: parent.width
                        text: qsTrId("reportEvidenceNote")
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
                DesignSwitch {
                    id: evidenceSwitch

                    objectName: "report-evidence-switch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: !root.viewModel.sending
                    checked: root.viewModel.includeEvidence
                    Accessible.name: root.viewModel.evidenceTitle
                    onToggled: root.viewModel.includeEvidence = checked
                }
            }
            Item {
                width: 1
                height: 4
                visible: root.viewModel.hasEvidence
            }
            ReportEvidencePreview {
                width: parent.width
                visible: root.viewModel.hasEvidence
                model: root.viewModel.evidence
                included: root.viewModel.includeEvidence
            }
            Item {
                width: 1
                height: 8
                visible: alsoBlock.visible
            }
            DesignCheckBox {
                id: alsoBlock

                objectName: "report-also-block"
                width: parent.width
                visible: root.viewModel.offersBlock
                enabled: !root.viewModel.sending
                checked: root.viewModel.alsoBlock
                text: root.viewModel.alsoBlockLabel
                onToggled: root.viewModel.alsoBlock = checked
            }
            Item {
                width: 1
                height: 8
                visible: failure.visible
            }
            StyledText {
                id: failure

                objectName: "report-failure"
                width: parent.width
                visible: text.length > 0
                text: root.viewModel.failureLine
                color: AppTheme.colors.danger
                wrapMode: Text.Wrap
            }
            FormDialogActions {
                width: parent.width

                FilledButton {
                    objectName: "report-send"
                    text: qsTrId("reportSend")
                    enabled: root.viewModel.canSend
                    onClicked: root.viewModel.send(words.text)
                }
            }
        }
    }
}
