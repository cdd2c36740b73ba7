import QtQuick
import Ravok.Design
import Ravok.Features.People

// The friend picker on compact windows: a page with the title, "Add" in its bar and the body;
// the back control leaves with nothing.
Rectangle {
    id: root

    required property FriendsPickerModel viewModel

    width: Window.width
    height: Window.height
    color: AppTheme.colors.canvas

    Connections {
        target: root.viewModel

        function onCloseRequested(value: var) {
            OverlayPresenter.close(root, value)
        }
    }
    PaneHeader {
        id: header

        width: parent.width
        title: root.viewModel.title
        leadingButton: IconButton {
            objectName: "friends-picker-back"
            glyph: "arrow_back"
            label: qsTrId("pickerCancel")
            onClicked: root.viewModel.dismiss()
        }

        TextButton {
            objectName: "friends-picker-confirm"
            enabled: root.viewModel.canConfirm
            text: qsTrId("pickerAdd")
            onClicked: root.viewModel.confirm()
        }
    }
    FriendsPickerBody {
        y: header.height
        width: parent.width
        height: parent.height - y
        viewModel: root.viewModel
    }
}
