import QtQuick
import Ravok.Design

// In place of a picture that cannot be decrypted or decoded: the warning and its line, centred on
// the raised surface, in the error colour.
Rectangle {
    id: root

    objectName: "attachment-unreadable"
    color: AppTheme.colors.raised

    Row {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 24)
        spacing: 6

        Icon { id: mark; name: "warning_amber"; size: 16; color: AppTheme.colors.danger }
        StyledText {
            width: Math.min(implicitWidth, root.width - 24 - mark.width - 6)
            text: qsTrId("chatFileUnreadable")
            textStyle: AppTheme.text.body
            color: AppTheme.colors.danger
            font.italic: true
            wrapMode: Text.Wrap
        }
    }
}
