import QtQuick
import Ravok.Design
import Ravok.App

// The stand-in of a screen still to come: its location, on the page ground.
Rectangle {
    id: root

    required property PendingPageViewModel viewModel

    color: AppTheme.colors.canvas

    StyledText {
        objectName: "pending-page"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        text: qsTrId("shellScreenToCome").arg(root.viewModel.location)
        textStyle: AppTheme.text.body
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
}
