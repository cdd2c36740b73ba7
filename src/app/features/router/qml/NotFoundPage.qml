import QtQuick
import Ravok.Design
import Ravok.Features.Router

// The page of a location that matches no route: an app bar that says so, then, centred with a
// 24-pixel inset, the line, the requested address on one line and the way home.
Rectangle {
    id: root

    required property NotFoundViewModel viewModel

    color: AppTheme.colors.canvas

    Item {
        id: bar

        width: parent.width
        height: 56

        StyledText {
            objectName: "not-found-title"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("routerNotFoundTitle")
            textStyle: AppTheme.text.titleLarge
        }
    }

    Column {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        topPadding: Math.max(0, (height - implicitHeight) / 2)

        StyledText {
            objectName: "not-found-body"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("routerNotFoundBody")
            textStyle: AppTheme.text.title
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 8 }
        StyledText {
            objectName: "not-found-address"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.address
            textFormat: Text.PlainText
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Item { width: 1; height: 16 }
        FilledButton {
            objectName: "not-found-home"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("routerGoHome")
            onClicked: root.viewModel.goHome()
        }
    }
}
