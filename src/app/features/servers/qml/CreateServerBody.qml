import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Creating a server: the failure line above the field, the name (Enter submits; typing clears both
// lines), what the server keeps, then "Create": in the dialog's action row beside "Cancel", or
// alone across the page.
Column {
    id: root

    required property CreateServerViewModel viewModel

    spacing: 0

    StyledText {
        objectName: "create-server-failure"
        width: parent.width
        bottomPadding: 16
        visible: root.viewModel.failure.length > 0
        text: root.viewModel.failure
        color: AppTheme.colors.danger
        wrapMode: Text.Wrap
    }
    InputField {
        id: nameField

        objectName: "create-server-name"
        width: parent.width
        label: qsTrId("serverCreateNameLabel")
        errorText: root.viewModel.nameError
        field.inputMethodHints: Qt.ImhNoPredictiveText
        field.focus: true
        field.onTextEdited: root.viewModel.edited()
        field.onAccepted: root.viewModel.submit(nameField.text)
    }
    StyledText {
        width: parent.width
        topPadding: 24
        text: qsTrId("serverCreateKept")
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    FormDialogActions {
        visible: root.viewModel.inDialog
        width: parent.width

        FilledButton {
            objectName: "create-server-submit"
            enabled: !root.viewModel.busy
            text: qsTrId("serverCreateCreate")
            onClicked: root.viewModel.submit(nameField.text)
        }
    }
    Item {
        visible: !root.viewModel.inDialog
        width: 1
        height: 24
    }
    FilledButton {
        objectName: "create-server-submit"
        visible: !root.viewModel.inDialog
        width: parent.width
        enabled: !root.viewModel.busy
        text: qsTrId("serverCreateCreate")
        onClicked: root.viewModel.submit(nameField.text)
    }
}
