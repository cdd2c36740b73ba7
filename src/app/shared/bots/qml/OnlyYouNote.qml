import QtQuick
import Ravok.Design

// "Only you can see this", followed by " · Dismiss" when the line or answer can be dismissed.
Row {
    id: note

    property bool dismissible: false

    signal dismissed()

    spacing: 0

    StyledText {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId("botOnlyYou")
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkFaint
        maximumLineCount: 1
    }
    StyledText {
        anchors.verticalCenter: parent.verticalCenter
        visible: note.dismissible
        text: " · "
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkFaint
    }
    TextButton {
        objectName: "command-dismiss"
        anchors.verticalCenter: parent.verticalCenter
        visible: note.dismissible
        text: qsTrId("botDismiss")
        textStyle: AppTheme.text.caption
        implicitHeight: 24
        leftPadding: 2
        rightPadding: 2
        onClicked: note.dismissed()
    }
}
