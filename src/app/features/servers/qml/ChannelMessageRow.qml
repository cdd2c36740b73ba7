pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// One message of a channel thread: the "used" line of a command's answer, the quoted message, the
// avatar gutter and the header of a group's first row, the forwarded label, the text (or the
// deleted or unreadable line), "(edited)", the pending spinner and the failed line. A mention of
// the viewer tints the block; a pending row is drawn at 62 %.
Item {
    id: row

    property string kind: "message"
    property string key
    property string senderId
    property string senderName
    property string nameColor
    property bool isBot: false
    property bool startsGroup: true
    property bool mentionsMe: false
    property bool lit: false
    property string plainText
    property var createdAt
    property bool edited: false
    property bool forwarded: false
    property bool unreadable: false
    property bool pending: false
    property string failedLine
    property bool retryable: false
    property string usedLine
    property bool hasQuote: false
    property string quoteLine
    property string quoteAuthor
    property string deletedLine
    property real rowOpacity: 1
    property bool wide: true

    readonly property real inset: row.wide ? 24 : 16
    readonly property bool deleted: row.kind === "deleted"

    property string quoteId

    signal retryRequested()
    signal quoteTapped(string messageId)

    objectName: "channel-row-" + row.key
    implicitHeight: block.implicitHeight + (row.startsGroup ? 12 : 4)
    opacity: row.rowOpacity

    Rectangle {
        anchors.fill: parent
        visible: row.mentionsMe || row.lit
        color: row.lit ? AppTheme.colors.accentSoft : Qt.rgba(AppTheme.colors.accentSoft.r, AppTheme.colors.accentSoft.g,
                                                             AppTheme.colors.accentSoft.b, 0.45)
        Rectangle {
            visible: row.mentionsMe
            width: 2
            height: parent.height
            color: AppTheme.colors.accent
        }
    }

    Column {
        id: block

        x: row.inset
        y: row.startsGroup ? 6 : 2
        width: row.width - 2 * row.inset
        spacing: 2

        StyledText {
            objectName: "channel-used-line"
            visible: row.usedLine.length > 0
            x: 42
            width: parent.width - 42
            text: row.usedLine
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkFaint
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        StyledText {
            objectName: "channel-quote"
            visible: row.hasQuote
            x: 42
            width: parent.width - 42
            text: row.quoteAuthor + " · " + row.quoteLine
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            elide: Text.ElideRight
            maximumLineCount: 1

            TapHandler { onTapped: row.quoteTapped(row.quoteId) }
        }
        Row {
            width: parent.width
            spacing: 10

            Item {
                width: 32
                height: row.startsGroup ? 32 : 1

                UserAvatar {
                    visible: row.startsGroup
                    userId: row.senderId
                    name: row.senderName
                    size: 32
                }
            }
            Column {
                width: parent.width - 42
                spacing: 2

                Row {
                    visible: row.startsGroup
                    spacing: 6

                    StyledText {
                        objectName: "channel-sender"
                        text: row.senderName
                        textStyle: AppTheme.text.atMedium(AppTheme.text.small)
                        color: row.nameColor.length > 0 ? row.nameColor : AppTheme.colors.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    BotTag { visible: row.isBot; anchors.verticalCenter: parent.verticalCenter }
                    MessageTime {
                        anchors.verticalCenter: parent.verticalCenter
                        time: row.createdAt
                        suffix: row.edited ? " " + qsTrId("chatEdited") : ""
                    }
                }
                Row {
                    objectName: "channel-forwarded"
                    visible: row.forwarded && !row.deleted
                    spacing: 4

                    Icon { name: "forward"; size: 14; color: AppTheme.colors.inkFaint }
                    StyledText { text: qsTrId("chatForwarded"); textStyle: AppTheme.text.caption; color: AppTheme.colors.inkFaint }
                }
                Row {
                    objectName: "channel-deleted"
                    visible: row.deleted
                    spacing: 6

                    Icon { name: "block"; size: 16; color: AppTheme.colors.inkSoft }
                    StyledText { text: row.deletedLine; textStyle: AppTheme.text.body; color: AppTheme.colors.inkSoft }
                }
                Row {
                    objectName: "channel-unreadable"
                    visible: !row.deleted && row.unreadable
                    spacing: 6

                    Icon { name: "report"; size: 16; color: AppTheme.colors.danger }
                    StyledText { text: qsTrId("chatUnreadableMessage"); textStyle: AppTheme.text.body; color: AppTheme.colors.danger }
                }
                Row {
                    visible: !row.deleted && !row.unreadable
                    width: parent.width
                    spacing: 6

                    LinkText {
                        objectName: "channel-text"
                        width: Math.min(implicitWidth, parent.width - 60)
                        text: row.plainText
                        textStyle: row.wide ? AppTheme.text.body : AppTheme.text.bodyLarge
                    }
                    StyledText {
                        objectName: "channel-edited"
                        visible: !row.startsGroup && row.edited
                        text: qsTrId("chatEdited")
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.inkFaint
                    }
                    CircularProgress {
                        objectName: "channel-pending"
                        visible: row.pending
                        size: 12
                        lineWidth: 2
                    }
                }
                Row {
                    objectName: "channel-failed-line"
                    visible: row.failedLine.length > 0
                    spacing: 6

                    Icon { name: "error"; size: 14; color: AppTheme.colors.danger }
                    StyledText { text: row.failedLine; textStyle: AppTheme.text.caption; color: AppTheme.colors.danger }
                }
            }
        }
    }
    TapHandler {
        enabled: row.failedLine.length > 0 && row.retryable
        onTapped: row.retryRequested()
    }
}
