pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The members, roles and "@everyone" matching the "@" query at the composer's caret, floating above
// the composer: at most eight rows, the highlighted one on the highlight ground. Takes no room while
// nothing is shown.
Item {
    id: picker

    required property ChannelMentionPickerState model

    objectName: "mention-picker"
    visible: picker.model.shown
    implicitHeight: visible ? box.height + 4 : 0

    Rectangle {
        id: box

        x: 16
        width: picker.width - 32
        height: rows.implicitHeight + 2
        radius: 8
        color: AppTheme.colors.surface
        border.color: AppTheme.colors.line
        border.width: 1
        clip: true

        Column {
            id: rows

            x: 1
            y: 1
            width: box.width - 2

            Repeater {
                model: picker.model

                delegate: Item {
                    id: row

                    required property int index
                    required property string token
                    required property string label
                    required property string handleLine
                    required property string kind
                    required property string userId
                    required property color roleColor
                    required property bool isBot
                    required property bool highlighted

                    readonly property bool member: row.kind === "member"
                    readonly property color dotColor: row.roleColor.a > 0 ? row.roleColor : AppTheme.colors.inkFaint

                    objectName: "mention-candidate-" + row.token
                    width: rows.width
                    height: Math.max(24, line.implicitHeight) + 16

                    Rectangle {
                        anchors.fill: parent
                        color: row.highlighted ? AppTheme.colors.accentSoft : "transparent"
                    }
                    Row {
                        id: line

                        x: 12
                        width: row.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        UserAvatar {
                            visible: row.member
                            anchors.verticalCenter: parent.verticalCenter
                            userId: row.userId
                            name: row.label
                            size: 24
                        }
                        Rectangle {
                            visible: !row.member
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: row.dotColor
                        }
                        StyledText {
                            id: name

                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, line.width - 40 - (bot.visible ? bot.width + 6 : 0)
                                            - (handle.visible ? Math.min(handle.implicitWidth, line.width / 3) + 6 : 0))
                            text: row.label
                            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                            color: row.kind === "role" ? row.dotColor : AppTheme.colors.ink
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        BotTag {
                            id: bot

                            visible: row.isBot
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        StyledText {
                            id: handle

                            visible: row.handleLine.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, line.width / 3)
                            text: row.handleLine
                            textStyle: AppTheme.text.caption
                            color: AppTheme.colors.inkFaint
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: !picker.model.touch
                        onEntered: picker.model.hover(row.index)
                        onClicked: picker.model.pick(row.index)
                    }
                }
            }
        }
    }
}
