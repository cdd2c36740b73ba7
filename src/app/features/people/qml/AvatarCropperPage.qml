import QtQuick
import Ravok.Design
import Ravok.Features.People

// The cropper on compact windows: a page titled "Crop photo", the viewport centred in the free
// space, the hint under it and "Use photo" at the bottom; leaving gives no picture.
Rectangle {
    id: root

    required property AvatarCropperModel viewModel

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
        title: qsTrId("cropTitle")
        leadingButton: IconButton {
            objectName: "avatar-crop-back"
            glyph: "arrow_back"
            label: qsTrId("formClose")
            onClicked: root.viewModel.dismiss()
        }
    }
    AvatarCropperBody {
        x: 16
        y: header.height + 16
        width: parent.width - 32
        height: hint.y - y - 16
        viewModel: root.viewModel
    }
    StyledText {
        id: hint

        x: 16
        y: use.y - height - 16
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        text: qsTrId("cropHint")
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    FilledButton {
        id: use

        objectName: "avatar_crop_use"
        x: 16
        y: parent.height - height - 24
        width: parent.width - 32
        enabled: root.viewModel.phase === 1
        text: root.viewModel.using ? "" : qsTrId("cropUse")
        onClicked: root.viewModel.use()

        CircularProgress {
            anchors.centerIn: parent
            size: 18
            lineWidth: 2
            visible: root.viewModel.using
        }
    }
}
