pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Ravok.Design
import Ravok.Bots

// The channel's bot commands above the composer while its text begins with "/": a heading per
// bot, its matching commands under it, the highlighted row on the selection ground. Takes no room
// while nothing is shown.
Rectangle {
    id: menu

    required property SlashMenuModel model

    objectName: "slash-menu"
    visible: menu.model.shown
    implicitWidth: 480
    implicitHeight: visible ? Math.min(320, list.contentHeight + 2) : 0
    radius: 8
    color: AppTheme.colors.raised
    border.color: AppTheme.colors.line
    border.width: 1
    clip: true

    ListView {
        id: list

        anchors.fill: parent
        anchors.margins: 1
        model: menu.model
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // The highlighted row comes into view with the least movement, without animation, once
        // the rows are laid out.
        Connections {
            target: menu.model
            function onChanged() { bringIntoView.restart() }
        }
        Timer {
            id: bringIntoView

            interval: 0
            onTriggered: {
                if (menu.model.highlightedRow >= 0)
                    list.positionViewAtIndex(menu.model.highlightedRow, ListView.Contain)
            }
        }

        delegate: Item {
            id: entry

            required property int index
            required property bool heading
            required property string botId
            required property string botName
            required property int botState
            required property string name
            required property string blanks
            required property string description
            required property int commandRow
            required property bool highlighted

            width: ListView.view.width
            height: heading ? 36 : commandLines.implicitHeight + 12
            objectName: heading ? "slash-menu-bot-" + botId : "slash-command-" + botId + "-" + name

            Row {
                visible: entry.heading
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                UserAvatar {
                    anchors.verticalCenter: parent.verticalCenter
                    userId: entry.botId
                    name: entry.botName
                    size: 20
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, entry.width - 160)
                    text: entry.botName
                    textStyle: AppTheme.text.smallStrong
                    color: AppTheme.colors.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                BotTag { anchors.verticalCenter: parent.verticalCenter }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.botState !== 0
                    text: "• " + BotWords.botState(entry.botState, Qt.uiLanguage)
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.inkFaint
                }
            }
            Rectangle {
                visible: !entry.heading
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                radius: 6
                color: entry.highlighted ? AppTheme.colors.accentSoft : "transparent"
            }
            Column {
                id: commandLines

                visible: !entry.heading
                x: 40
                width: entry.width - 52
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Row {
                    width: parent.width
                    spacing: 8

                    StyledText {
                        id: token

                        text: "/" + entry.name
                        textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                        color: AppTheme.colors.ink
                        maximumLineCount: 1
                    }
                    StyledText {
                        visible: entry.blanks.length > 0
                        width: Math.max(0, parent.width - token.width - 8)
                        anchors.baseline: token.baseline
                        text: entry.blanks
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.inkFaint
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                StyledText {
                    visible: entry.description.length > 0
                    width: parent.width
                    text: entry.description
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            MouseArea {
                enabled: !entry.heading
                anchors.fill: parent
                hoverEnabled: !menu.model.touch
                // The pointer moving highlights, not a row that comes to stand under a pointer at
                // rest (the menu shown or laid out anew): taken as a hover, that changed the menu
                // while it was being shown, a binding loop, and moved the keyboard's highlight.
                onPositionChanged: menu.model.hover(entry.commandRow)
                onClicked: menu.model.pick(entry.commandRow)
            }
        }
    }
}
