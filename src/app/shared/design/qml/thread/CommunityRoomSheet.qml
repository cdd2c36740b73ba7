pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// What a community channel is: everyone who joins reads the whole history; with the server's bots,
// what bots get, and one line per bot that reads every message. Bot labels are plain text.
Column {
    id: sheet

    required property var bots
    required property bool hasBots

    objectName: "community-room-sheet"
    padding: 24
    width: 420

    Row {
        spacing: 8

        Icon {
            name: "public"
            size: 22
        }
        StyledText {
            text: qsTrId("roomCommunityTitle")
            textStyle: AppTheme.text.headlineSoft
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item { width: 1; height: 16 }
    StyledText {
        width: sheet.width - 48
        text: qsTrId("roomCommunityHistory")
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 12 }
    StyledText {
        width: sheet.width - 48
        text: qsTrId("roomCommunityStored")
        wrapMode: Text.Wrap
    }
    Column {
        objectName: "community-bots"
        visible: sheet.hasBots
        width: sheet.width - 48

        Item { width: 1; height: 16 }
        Row {
            spacing: 6

            Icon {
                name: "smart_toy"
                size: 16
            }
            StyledText {
                text: qsTrId("roomBots")
                textStyle: AppTheme.text.atMedium(AppTheme.text.body)
            }
        }
        Item { width: 1; height: 6 }
        StyledText {
            width: parent.width
            text: qsTrId("roomBotsParagraph")
            wrapMode: Text.Wrap
        }
        Repeater {
            model: sheet.bots

            Row {
                id: botLine

                required property string modelData

                objectName: "community-bot-line"
                topPadding: 8
                spacing: 6

                Icon {
                    y: 2
                    name: "visibility"
                    size: 16
                    color: AppTheme.colors.caution
                }
                StyledText {
                    width: sheet.width - 48 - 22
                    text: ThreadRules.botReadsLine(botLine.modelData, Qt.uiLanguage)
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    Item { width: 1; height: 24 }
    Item {
        width: sheet.width - 48
        height: gotIt.implicitHeight

        FilledButton {
            id: gotIt

            objectName: "community-got-it"
            anchors.right: parent.right
            text: qsTrId("roomGotIt")
            onClicked: OverlayPresenter.close(sheet)
        }
    }
}
