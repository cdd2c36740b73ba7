import QtQuick
import Ravok.Design
import Ravok.Features.Chat

// The forward picker as a full page (compact windows): "Forward to…" with the back arrow and the
// send button ("Send (n)"), the body in its full form below.
Rectangle {
    id: root

    required property ForwardPickerModel viewModel

    objectName: "forward-picker"
    color: AppTheme.colors.canvas

    Item {
        id: bar

        width: parent.width
        height: 56

        IconButton {
            id: back

            objectName: "forward-back"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: "arrow_back"
            label: qsTrId("chatForwardCancel")
            onClicked: root.viewModel.cancel()
        }
        StyledText {
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("chatForwardTitle")
            textStyle: AppTheme.text.title
        }
        TextButton {
            objectName: "forward-send"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            enabled: root.viewModel.selection.count > 0
            text: root.viewModel.sendLabel
            onClicked: root.viewModel.confirm()
        }
    }
    ForwardPickerBody {
        y: bar.height
        width: parent.width
        height: parent.height - y
        viewModel: root.viewModel
        onSubmitted: root.viewModel.confirm()
    }

    Connections {
        target: root.viewModel

        function onFinished() {
            OverlayPresenter.close(root)
        }
    }
}
