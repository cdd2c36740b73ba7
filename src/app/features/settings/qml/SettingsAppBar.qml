import QtQuick
import Ravok.Design

// The app bar of a settings page of its own: a back arrow and the title.
Item {
    id: root

    property string title

    signal back()

    height: 56

    IconButton {
        id: backButton

        objectName: "settings-app-bar-back"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        glyph: "arrow_back"
        label: qsTrId("accountBack")
        onClicked: root.back()
    }
    StyledText {
        anchors.left: backButton.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textStyle: AppTheme.text.titleLarge
        color: AppTheme.colors.ink
        elide: Text.ElideRight
    }
}
