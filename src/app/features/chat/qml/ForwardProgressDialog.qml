import QtQuick
import Ravok.Design
import Ravok.Features.Chat

// "Forwarding 2 of 3…" beside a spinner while a forward run goes; the run closes it.
Rectangle {
    id: root

    required property ForwardProgress viewModel

    objectName: "forward-progress"
    implicitWidth: row.implicitWidth + 48
    implicitHeight: 72
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: AppTheme.colors.surface

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 16

        CircularProgress {
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.viewModel.line
        }
    }

    Connections {
        target: root.viewModel

        function onCloseRequested() {
            OverlayPresenter.close(root)
        }
    }
}
