import QtQuick
import Ravok.Design
import Ravok.App
import Ravok.Features.Home

// A branch's root page in the shell's view tests: a long list under a header with the command
// menu button.
Rectangle {
    id: root

    required property PendingPageViewModel viewModel

    color: AppTheme.colors.canvas

    Row {
        id: header

        x: 16
        height: 56
        spacing: 8

        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.viewModel.location
            textStyle: AppTheme.text.title
        }
        CommandMenuButton {
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ListView {
        objectName: "list:" + root.viewModel.location
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: 60

        delegate: DesignRow {
            required property int index

            width: ListView.view.width
            title: "Row " + (index + 1)
            subtitle: root.viewModel.location
        }
    }
}
