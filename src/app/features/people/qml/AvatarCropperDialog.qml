import QtQuick
import Ravok.Design
import Ravok.Features.People

// The cropper on wide windows: "Crop photo" with its close button, the viewport, the hint, and
// "Cancel" beside "Use photo" (a ring while the crop is encoded).
FormDialogFrame {
    id: root

    required property AvatarCropperModel viewModel

    width: 480
    title: qsTrId("cropTitle")

    Connections {
        target: root.viewModel

        function onCloseRequested(value: var) {
            OverlayPresenter.close(root, value)
        }
    }
    AvatarCropperBody {
        width: parent.width
        height: width
        viewModel: root.viewModel
    }
    StyledText {
        width: parent.width
        topPadding: 12
        horizontalAlignment: Text.AlignHCenter
        text: qsTrId("cropHint")
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    FormDialogActions {
        width: parent.width

        FilledButton {
            objectName: "avatar_crop_use"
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
}
