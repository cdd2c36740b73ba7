import QtQuick
import Ravok.Design

// The app bar of the plain account pages: a back arrow (when there is somewhere to go back to)
// and the title.
Item {
    id: root

    property string title
    property bool canGoBack: true

    signal back()

    height: 56

    IconButton {
        id: backButton

        objectName: "account-app-bar-back"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: root.canGoBack
        glyph: "arrow_back"
        label: qsTrId("accountBack")
        onClicked: root.back()
    }
    StyledText {
        anchors.left: root.canGoBack ? backButton.right : parent.left
        anchors.leftMargin: root.canGoBack ? 8 : 16
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textStyle: AppTheme.text.titleLarge
        color: AppTheme.colors.ink
        elide: Text.ElideRight
    }
}
