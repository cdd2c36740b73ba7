pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Bots

// The commands at the foot of a bot's user card: nothing until its profile lists some, then the
// first five as one-line command lines and, past five, the link to all of them.
Column {
    id: foot

    required property BotCommandsFootModel model
    property int style: 0

    visible: foot.model.shown
    height: visible ? implicitHeight : 0
    spacing: foot.style === 0 ? 4 : 8

    Rectangle {
        width: foot.width
        height: 1
        color: AppTheme.colors.line
    }
    StyledText {
        objectName: "user-card-commands-heading"
        text: DesignLabels.sectionText(qsTrId("botCommandsHeading"), Qt.uiLanguage)
        textStyle: AppTheme.text.overline
        font.letterSpacing: 0.8
        color: AppTheme.colors.inkFaint
    }
    Repeater {
        model: foot.model

        BotCommandLine {
            required name
            required description

            width: foot.width
            maxLines: 1
        }
    }
    TextButton {
        objectName: "user-card-all-commands"
        visible: foot.model.allShown
        leftPadding: 0
        text: BotWords.allCommands(foot.model.count, Qt.uiLanguage)
        onClicked: foot.model.openAll()
    }
}
