import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Joining a server, step by step: the code entry (the prompt, the code field, upper-cased as it is
// typed, with the failure line under it, and "Look up"), then the preview (the server's name and
// member count, "Join" and "Not this one"), or a progress indicator while a server the user is in
// already opens. The field's text is the view model's, so it survives every step.
Column {
    id: root

    required property JoinServerViewModel viewModel

    spacing: 0

    Column {
        id: entry

        objectName: "join-server-entry"
        width: parent.width
        visible: root.viewModel.step === "entry"
        spacing: 0

        StyledText {
            width: parent.width
            bottomPadding: 16
            text: qsTrId("serverJoinPrompt")
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        InputField {
            id: codeField

            objectName: "join-server-code"
            width: parent.width
            label: qsTrId("serverJoinCodeLabel")
            hint: "KTX-492F"
            errorText: root.viewModel.failureLine
            enabled: !root.viewModel.busy
            field.inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            field.focus: true
            field.onTextEdited: {
                const caret = codeField.field.cursorPosition
                const upper = root.viewModel.typed(codeField.field.text)
                if (upper !== codeField.field.text) {
                    codeField.field.text = upper
                    codeField.field.cursorPosition = caret
                }
            }
            field.onAccepted: root.viewModel.submit()
            Component.onCompleted: codeField.field.text = root.viewModel.code
        }
        Item {
            width: 1
            height: 24
        }
        FilledButton {
            objectName: "join-server-look-up"
            width: parent.width
            enabled: !root.viewModel.busy
            text: root.viewModel.busy ? "" : qsTrId("serverJoinLookUp")
            onClicked: root.viewModel.submit()

            CircularProgress {
                anchors.centerIn: parent
                size: 22
                visible: root.viewModel.busy
            }
        }
    }
    Column {
        objectName: "join-server-preview"
        width: parent.width
        visible: root.viewModel.step === "preview"
        spacing: 0

        StyledText {
            objectName: "join-server-name"
            width: parent.width
            text: root.viewModel.previewName
            textStyle: AppTheme.text.headline
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        StyledText {
            objectName: "join-server-members"
            width: parent.width
            topPadding: 4
            bottomPadding: 24
            text: root.viewModel.previewSubtitle
            color: AppTheme.colors.inkSoft
            horizontalAlignment: Text.AlignHCenter
        }
        FilledButton {
            objectName: "join-server-join"
            width: parent.width
            enabled: !root.viewModel.busy
            text: root.viewModel.busy ? "" : qsTrId("serverJoinJoin")
            onClicked: root.viewModel.join()

            CircularProgress {
                anchors.centerIn: parent
                size: 22
                visible: root.viewModel.busy
            }
        }
        Item {
            width: 1
            height: 8
        }
        TextButton {
            objectName: "join-server-not-this-one"
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: !root.viewModel.busy
            text: qsTrId("serverJoinNotThisOne")
            onClicked: root.viewModel.notThisOne()
        }
    }
    Item {
        objectName: "join-server-progress"
        width: parent.width
        height: 96
        visible: root.viewModel.step === "progress"

        CircularProgress {
            anchors.centerIn: parent
        }
    }
}
