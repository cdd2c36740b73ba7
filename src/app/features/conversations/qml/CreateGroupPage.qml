import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// "New group" on compact windows, in two steps: the people ("Next" with at least two), then the
// name ("Create"; "Back" returns to the people).
Item {
    id: root

    required property CreateGroupViewModel viewModel
    property Item backButton: null

    PaneHeader {
        id: header

        objectName: "create-group-header"
        width: parent.width
        title: root.viewModel.title
        leadingButton: root.backButton
    }
    StyledText {
        id: error

        objectName: "create-group-error"
        y: header.height + 16
        x: 24
        width: parent.width - 48
        visible: root.viewModel.errorLine.length > 0
        text: root.viewModel.errorLine
        color: AppTheme.colors.danger
        wrapMode: Text.Wrap
    }
    // The people screens' friend picker.
    Loader {
        objectName: "create-group-people"
        y: header.height + (error.visible ? error.height + 24 : 0)
        width: parent.width
        height: bar.y - y
        visible: root.viewModel.step === 0
        Component.onCompleted: if (root.viewModel.picker) setSource(root.viewModel.pickerView, { viewModel: root.viewModel.picker })
    }
    InputField {
        id: nameField

        objectName: "create-group-name"
        x: 24
        y: header.height + (error.visible ? error.height + 24 : 0) + 24
        width: parent.width - 48
        visible: root.viewModel.step === 1
        label: qsTrId("groupInfoNameTitle")
        enabled: !root.viewModel.busy
        onTextChanged: root.viewModel.name = nameField.text
    }
    Item {
        id: bar

        y: parent.height - height
        width: parent.width
        height: 48 + 48

        TextButton {
            objectName: "create-group-back"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            visible: root.viewModel.step === 1
            enabled: !root.viewModel.busy
            text: qsTrId("createGroupBack")
            onClicked: root.viewModel.back()
        }
        FilledButton {
            objectName: "create-group-next"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            enabled: !root.viewModel.busy
            text: root.viewModel.step === 0 ? qsTrId("createGroupNext") : qsTrId("createGroupCreate")
            onClicked: root.viewModel.step === 0 ? root.viewModel.next() : root.viewModel.create()
        }
    }
}
