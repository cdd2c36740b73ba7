import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// "New group" on wide windows: the error line, the name (Enter submits), the people and "Create".
// Checks nothing itself: the group service's refusals give its lines.
FormDialogFrame {
    id: root

    required property CreateGroupViewModel viewModel

    title: root.viewModel.title
    implicitWidth: 480

    Column {
        width: parent.width
        spacing: 0

        StyledText {
            objectName: "create-group-error"
            width: parent.width
            bottomPadding: 12
            visible: root.viewModel.errorLine.length > 0
            text: root.viewModel.errorLine
            color: AppTheme.colors.danger
            wrapMode: Text.Wrap
        }
        InputField {
            id: nameField

            objectName: "create-group-name"
            width: parent.width
            label: qsTrId("groupInfoNameTitle")
            enabled: !root.viewModel.busy
            field.inputMethodHints: Qt.ImhNoPredictiveText
            field.focus: true
            onTextChanged: root.viewModel.name = nameField.text
            field.onAccepted: if (!root.viewModel.busy) root.viewModel.submit()
        }
        Item {
            width: 1
            height: 12
        }
        Loader {
            objectName: "create-group-people"
            width: parent.width
            height: 360
            Component.onCompleted: if (root.viewModel.picker) setSource(root.viewModel.pickerView, { viewModel: root.viewModel.picker })
        }
        FormDialogActions {
            width: parent.width

            FilledButton {
                objectName: "create-group-submit"
                text: qsTrId("createGroupCreate")
                enabled: !root.viewModel.busy
                onClicked: root.viewModel.submit()
            }
        }
    }
}
