pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// Everyone who reacted to a message, emoji by emoji: a heading with the emoji and its count, then
// one row per reactor with face and live name ("You" for the user).
Column {
    id: sheet

    // [{emoji, count, rows: [{id, name, you}]}]
    required property var sections

    objectName: "reactors"
    bottomPadding: 16

    StyledText {
        x: 16
        width: sheet.width - 32
        topPadding: 16
        bottomPadding: 6
        text: qsTrId("reactionsTitle")
        textStyle: AppTheme.text.headlineSoft
    }
    Repeater {
        model: sheet.sections

        Column {
            id: section

            required property var modelData

            width: sheet.width

            Row {
                objectName: "reactors-" + section.modelData.emoji
                x: 16
                topPadding: 12
                bottomPadding: 6
                spacing: 6

                EmojiText {
                    text: section.modelData.emoji
                    size: 15
                }
                StyledText {
                    text: section.modelData.count
                    textStyle: AppTheme.text.smallStrong
                    color: AppTheme.colors.inkSoft
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Repeater {
                model: section.modelData.rows

                Row {
                    id: reactor

                    required property var modelData

                    x: 16
                    width: section.width - 32
                    topPadding: 6
                    bottomPadding: 6
                    spacing: 12

                    UserAvatar {
                        userId: reactor.modelData.id
                        name: reactor.modelData.name
                        size: 28
                    }
                    StyledText {
                        visible: reactor.modelData.you
                        text: qsTrId("reactionYou")
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    UserName {
                        visible: !reactor.modelData.you
                        userId: reactor.modelData.id
                        fallback: reactor.modelData.name
                        width: reactor.width - 40
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
