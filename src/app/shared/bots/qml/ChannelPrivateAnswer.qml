import QtQuick
import Ravok.Design
import Ravok.Bots

// A bot's private answer, in the channel for its asker alone: a bordered box whose first line says
// so (with Dismiss), then the answer. A thread puts its own message row inside (the box's
// children); without one the box draws the bot's message with the command it answers itself.
Rectangle {
    id: box

    default property alias answer: slot.data

    property string botId
    property string botName
    property color nameColor: AppTheme.colors.ink
    property string askerName
    property string usedCommand
    property string text
    property bool wide: false

    signal dismissed()

    objectName: "channel-private-answer"
    implicitWidth: 480
    implicitHeight: content.implicitHeight + 20
    radius: 8
    color: "transparent"
    border.color: AppTheme.colors.line
    border.width: 1

    Column {
        id: content

        x: 12
        y: 10
        width: box.width - 24
        spacing: 8

        Row {
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "visibility_outlined"
                size: 16
                color: AppTheme.colors.inkFaint
            }
            OnlyYouNote {
                anchors.verticalCenter: parent.verticalCenter
                dismissible: true
                onDismissed: box.dismissed()
            }
        }
        Item {
            id: slot

            width: parent.width
            implicitHeight: childrenRect.height
            visible: slot.children.length > 0
        }
        Row {
            width: parent.width
            visible: slot.children.length === 0
            spacing: 10

            UserAvatar {
                userId: box.botId
                name: box.botName
                size: 32
            }
            Column {
                width: parent.width - 42
                spacing: 2

                StyledText {
                    objectName: "channel-private-answer-used"
                    width: parent.width
                    text: BotWords.usedCommand(box.askerName, box.usedCommand, Qt.uiLanguage)
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.inkFaint
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    spacing: 6

                    StyledText {
                        text: box.botName
                        textStyle: AppTheme.text.smallStrong
                        color: box.nameColor
                        maximumLineCount: 1
                    }
                    BotTag { anchors.verticalCenter: parent.verticalCenter }
                }
                StyledText {
                    objectName: "channel-private-answer-text"
                    width: parent.width
                    text: box.text
                    textFormat: Text.PlainText
                    textStyle: AppTheme.text.body
                    color: AppTheme.colors.ink
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
