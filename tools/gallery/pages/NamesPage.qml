import QtQuick
import Ravok.Design
import Ravok.Gallery

// Live names, handle lines and the bot marks.
Column {
    id: root

    spacing: 10

    PageTitle { text: "NAMES" }
    Repeater {
        model: [["ada", "ada", ""], ["ismail", "ismail", ""], ["gone", "old", ""], ["stranger", "", "marie"],
            ["grace", "", "grace"]]

        Row {
            id: line

            required property var modelData

            spacing: 12

            UserAvatar {
                userId: line.modelData[0]
                name: who.deleted ? "" : who.name
                size: 40
            }
            UserIdentityModel {
                id: who

                services: FaceServices
                userId: line.modelData[0]
                username: line.modelData[1]
                displayName: line.modelData[2]
            }
            IdentityLines {
                anchors.verticalCenter: parent.verticalCenter
                firstLine: who.handleLine

                UserName {
                    userId: line.modelData[0]
                    fallback: who.name
                    textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                }
            }
        }
    }
    PageTitle { text: "BOTS" }
    NameWithBotMarks { width: 360; name: "Party Bot"; bot: true }
    NameWithBotMarks { width: 360; name: "Archive Helper"; bot: true; switchedOff: true }
    NameWithBotMarks { width: 360; name: "A person, switched off"; switchedOff: true }
    NameWithBotMarks {
        width: 220
        name: "A very long bot name that runs out of room"
        bot: true
        switchedOff: true
    }
    Row {
        spacing: 16

        BotTag {}
        ReadAllEye {}
        ReadAllKey {}
        SwitchedOffMark {}
    }
}
