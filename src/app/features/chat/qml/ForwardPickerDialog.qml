import QtQuick
import Ravok.Design
import Ravok.Features.Chat

// The forward picker as a dialog: "Forward to…", the dense body, and below it the count on the
// left with "Cancel" and "Forward" on the right. Forward, the search's submit and Enter outside a
// text field confirm once; the dialog closes with the targets (the flow reads them off the model).
Rectangle {
    id: root

    required property ForwardPickerModel viewModel

    objectName: "forward-picker-dialog"
    implicitWidth: 520
    implicitHeight: column.implicitHeight
    width: implicitWidth
    height: implicitHeight
    color: AppTheme.colors.surface
    radius: 12

    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && root.viewModel.selection.count > 0) {
            root.viewModel.confirm()
            event.accepted = true
        }
    }

    Column {
        id: column

        width: parent.width

        StyledText {
            padding: 20
            bottomPadding: 12
            text: qsTrId("chatForwardTitle")
            textStyle: AppTheme.text.title
        }
        ForwardPickerBody {
            width: parent.width
            viewModel: root.viewModel
            onSubmitted: root.viewModel.confirm()
        }
        Item {
            width: parent.width
            height: 60

            StyledText {
                objectName: "forward-count"
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.countLine
                textStyle: AppTheme.text.small
                color: AppTheme.colors.inkSoft
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                TextButton {
                    objectName: "forward-cancel"
                    text: qsTrId("chatForwardCancel")
                    onClicked: root.viewModel.cancel()
                }
                FilledButton {
                    objectName: "forward-send"
                    enabled: root.viewModel.selection.count > 0
                    text: qsTrId("chatForwardForward")
                    onClicked: root.viewModel.confirm()
                }
            }
        }
    }

    Connections {
        target: root.viewModel

        function onFinished() {
            OverlayPresenter.close(root)
        }
    }
}
