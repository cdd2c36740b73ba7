pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Making a secret channel, in two steps: the readers (what it is, who always reads it, the search
// and one box per member that may be picked, then the count out of the cap), then the name (who
// will read it and the field; Enter creates). Under both, the cap line and the failure line; then
// the buttons: "Cancel" or "Back" beside "Next" or "Create" in the dialog, "Back" and the forward
// button across the page's foot. In the dialog the step stands in a box of fixed height.
Column {
    id: root

    required property CreateSecretChannelForm viewModel
    // The step's height on the page (the dialog's is fixed).
    property real stepHeight: 432

    spacing: 0

    StyledText {
        objectName: "secret-channel-step-title"
        visible: root.viewModel.inDialog
        width: parent.width
        bottomPadding: 12
        text: root.viewModel.stepTitle
        textStyle: AppTheme.text.atMedium(AppTheme.text.body)
    }
    Item {
        width: parent.width
        height: root.viewModel.inDialog ? 432 : root.stepHeight

        // One scrolling list: what the step says, the search, then the candidates.
        Flickable {
            id: readers

            objectName: "secret-readers"
            anchors.fill: parent
            anchors.bottomMargin: countLine.height
            visible: root.viewModel.step === 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentHeight: readerColumn.height

            Column {
                id: readerColumn

                width: readers.width
                spacing: 12
                bottomPadding: 8

                StyledText {
                    width: parent.width
                    text: qsTrId("secretChannelIntro")
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
                StyledText {
                    objectName: "secret-channel-rule"
                    width: parent.width
                    text: root.viewModel.ruleLine
                    wrapMode: Text.Wrap
                }
                Row {
                    spacing: 8

                    DesignChip { text: qsTrId("secretChannelYou"); enabled: false }
                    DesignChip {
                        objectName: "secret-channel-owner-chip"
                        visible: root.viewModel.ownerLabel.length > 0
                        text: root.viewModel.ownerLabel
                        enabled: false
                    }
                }
                InputField {
                    objectName: "secret-readers-search"
                    width: parent.width
                    label: qsTrId("secretChannelSearchMembers")
                    text: root.viewModel.query
                    field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    field.onTextEdited: root.viewModel.setQuery(field.text)
                    Icon {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 12
                        name: "search"
                        size: 20
                        color: AppTheme.colors.inkFaint
                    }
                }

                Column {
                    width: parent.width

                    Repeater {
                        model: root.viewModel.candidates

                        delegate: Item {
                            id: candidate

                            required property var modelData

                            objectName: "secret-reader-" + candidate.modelData.userId
                            width: readerColumn.width
                            height: 44

                            StyledText {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - box.width - 12
                                text: candidate.modelData.name
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            DesignCheckBox {
                                id: box

                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                checked: candidate.modelData.chosen
                                onToggled: root.viewModel.setChosen(candidate.modelData.userId, box.checked)
                            }
                            TapHandler { onTapped: root.viewModel.setChosen(candidate.modelData.userId, !box.checked) }
                        }
                    }
                }
            }
        }
        StyledText {
            id: countLine

            objectName: "secret-channel-count"
            anchors.bottom: parent.bottom
            visible: root.viewModel.step === 0
            width: parent.width
            topPadding: 8
            text: root.viewModel.countLine
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
        }
        Column {
            visible: root.viewModel.step === 1
            width: parent.width
            spacing: 16
            // The name takes the keys as soon as its step shows.
            onVisibleChanged: {
                if (visible)
                    nameField.field.forceActiveFocus()
            }

            StyledText {
                objectName: "secret-channel-summary"
                width: parent.width
                text: root.viewModel.summaryLine
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            InputField {
                id: nameField

                objectName: "secret-channel-name"
                width: parent.width
                label: qsTrId("secretChannelName")
                enabled: !root.viewModel.busy
                field.onAccepted: {
                    if (!root.viewModel.busy)
                    root.viewModel.submit(nameField.text)
                }
            }
        }
    }
    StyledText {
        objectName: "secret-channel-cap"
        visible: root.viewModel.capLineShown
        width: parent.width
        topPadding: 8
        text: qsTrId("refusalSecretChannelFull")
        color: AppTheme.colors.danger
        wrapMode: Text.Wrap
    }
    StyledText {
        objectName: "secret-channel-error"
        visible: root.viewModel.errorLine.length > 0
        width: parent.width
        topPadding: 8
        text: root.viewModel.errorLine
        color: AppTheme.colors.danger
        wrapMode: Text.Wrap
    }
    FormDialogActions {
        visible: root.viewModel.inDialog
        width: parent.width
        cancelLabel: root.viewModel.step === 1 ? qsTrId("secretChannelBack") : qsTrId("secretChannelCancel")
        closesOnCancel: false
        onCancelled: {
            if (root.viewModel.step === 1)
            root.viewModel.back()
            else
            OverlayPresenter.close(root)
        }

        FilledButton {
            objectName: root.viewModel.inDialog ? "secret-channel-forward" : ""
            enabled: root.viewModel.mayGoForward
            text: root.viewModel.forwardLabel
            onClicked: root.viewModel.forward(nameField.text)
        }
    }
    Item {
        visible: !root.viewModel.inDialog
        width: parent.width
        height: pageFoot.height + 16

        TextButton {
            objectName: "secret-channel-back"
            y: 16
            visible: root.viewModel.step === 1
            enabled: !root.viewModel.busy
            text: qsTrId("secretChannelBack")
            onClicked: root.viewModel.back()
        }
        FilledButton {
            id: pageFoot

            objectName: root.viewModel.inDialog ? "" : "secret-channel-forward"
            y: 16
            anchors.right: parent.right
            enabled: root.viewModel.mayGoForward
            text: root.viewModel.forwardLabel
            onClicked: root.viewModel.forward(nameField.text)
        }
    }
}
