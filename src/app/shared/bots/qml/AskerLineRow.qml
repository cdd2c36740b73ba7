import QtQuick
import Ravok.Design
import Ravok.Bots

// How a sent command fares, under the newest message, for its asker alone: a spinner while the
// bot is awaited or thinking, an error sign and the danger colour once it failed (then Dismiss).
Item {
    id: row

    property string clientCmdId
    property int lineState: 0
    property string botName
    property string command
    // The error states (no answer, offline, switched off) offer Dismiss.
    readonly property bool failed: BotWords.isFailed(row.lineState)
    property bool wide: false

    signal dismissed()

    objectName: "asker-line-" + clientCmdId
    implicitWidth: 480
    implicitHeight: Math.max(28, content.implicitHeight + 8)

    Row {
        id: content

        x: 42 + (row.wide ? 24 : 16)
        width: row.width - x - (row.wide ? 24 : 16)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        CircularProgress {
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.failed
            size: 14
            lineWidth: 2
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.failed
            name: "error_outline"
            size: 16
            color: AppTheme.colors.danger
        }
        StyledText {
            objectName: "asker-line-text"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, content.width - 24 - note.implicitWidth - 16)
            text: BotWords.askerLine(row.lineState, row.botName, row.command, Qt.uiLanguage)
            textStyle: AppTheme.text.caption
            color: row.failed ? AppTheme.colors.danger : AppTheme.colors.inkSoft
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        OnlyYouNote {
            id: note

            anchors.verticalCenter: parent.verticalCenter
            dismissible: row.failed
            onDismissed: row.dismissed()
        }
    }
}
