import QtQuick
import Ravok.Design
import Ravok.Features.People

// The friend picker on wide windows: the title, the body (focus in its search field), "Cancel"
// and "Add"; "Add" confirms once, and Enter outside the field fires it too.
FocusScope {
    id: root

    required property FriendsPickerModel viewModel

    width: 480
    implicitHeight: column.implicitHeight

    Connections {
        target: root.viewModel

        function onCloseRequested(value: var) {
            OverlayPresenter.close(root, value)
        }
    }
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                && root.viewModel.enterConfirms(Window.activeFocusItem)) {
            event.accepted = true
            root.viewModel.confirm()
        }
    }
    Column {
        id: column

        width: parent.width
        topPadding: 20
        bottomPadding: 16

        StyledText {
            x: 24
            width: parent.width - 48
            bottomPadding: 12
            text: root.viewModel.title
            textStyle: AppTheme.text.title
            elide: Text.ElideRight
        }
        FriendsPickerBody {
            width: parent.width
            height: Math.min(576, implicitHeight)
            viewModel: root.viewModel
            focus: true
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            topPadding: 16
            spacing: 8

            TextButton {
                objectName: "friends-picker-cancel"
                text: qsTrId("pickerCancel")
                onClicked: root.viewModel.dismiss()
            }
            FilledButton {
                objectName: "friends-picker-confirm"
                enabled: root.viewModel.canConfirm
                text: qsTrId("pickerAdd")
                onClicked: root.viewModel.confirm()
            }
        }
    }
}
