import QtQuick
import Ravok.Design

// An attachment that the service no longer holds: the block mark, its line and, when the caller
// explains it, "Why?".
Rectangle {
    id: root

    property bool explains: true

    signal why()

    objectName: "attachment-unavailable"
    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Qt.rgba(0, 0, 0, 0.45)

    Column {
        id: column

        anchors.centerIn: parent
        spacing: 6

        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "block"; size: 28; color: Qt.rgba(1, 1, 1, 0.7) }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("chatNoLongerAvailable")
            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
            color: "white"
        }
        TextButton {
            objectName: "attachment-why"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.explains
            text: qsTrId("chatWhy")
            ink: "white"
            onClicked: root.why()
        }
    }
}
