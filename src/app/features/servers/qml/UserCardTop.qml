pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Bots
import Ravok.Features.Servers

// The top of a user card: the face (56 points, a friend's presence dot on it), the name with the
// bot tag, the handle, a friend's presence word, the voice line, a moderator's mute and the roles
// (chips, or "Owner" / "Member" without any); then a deleted account's line or a bot's lines. A
// full card's header opens the profile once the card has closed.
Column {
    id: root

    required property UserCardViewModel card
    // RowActionStyle: 0 menu, 1 sheet.
    property int style: 0

    objectName: "user-card-top"
    width: 280
    topPadding: root.style === 0 ? 12 : 16
    bottomPadding: root.style === 0 ? 8 : 12
    spacing: 4

    Item {
        id: header

        objectName: root.card.profileDoor ? "user-card-header-door" : "user-card-header"
        x: 16
        width: root.width - 32
        height: Math.max(face.height, lines.implicitHeight)

        UserAvatar {
            id: face

            userId: root.card.userId
            name: root.card.name
            size: 56
            dot: root.card.presenceDot
        }
        Column {
            id: lines

            x: face.width + 12
            width: header.width - x
            spacing: 1

            Row {
                width: lines.width
                spacing: 6

                StyledText {
                    objectName: "user-card-name"
                    width: Math.min(implicitWidth, lines.width - (botTag.visible ? botTag.width + 6 : 0))
                    text: root.card.name
                    textFormat: Text.PlainText
                    textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.body), 17, 1.3)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                BotTag {
                    id: botTag

                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.card.bot
                }
            }
            StyledText {
                width: lines.width
                visible: text !== ""
                text: root.card.handle
                textFormat: Text.PlainText
                textStyle: AppTheme.text.sized(AppTheme.text.caption, 12, 1.3)
                color: AppTheme.colors.inkSoft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StyledText {
                objectName: "user-card-presence"
                width: lines.width
                visible: text !== ""
                text: root.card.presenceWord
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
            StyledText {
                objectName: "user-card-voice-line"
                width: lines.width
                visible: text !== ""
                text: root.card.voiceLine
                textFormat: Text.PlainText
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                visible: root.card.serverMuted
                spacing: 4

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "mic_off"
                    size: 12
                    color: AppTheme.colors.danger
                }
                StyledText {
                    objectName: "user-card-muted"
                    text: qsTrId("userCardMutedByModerator")
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.danger
                }
            }
            StyledText {
                objectName: "user-card-role-label"
                visible: root.card.rolesLineShown && root.card.roleChips.length === 0
                text: root.card.roleLabel
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
            RoleChips {
                objectName: "user-card-roles"
                width: lines.width
                topPadding: 4
                visible: root.card.rolesLineShown && root.card.roleChips.length > 0
                roles: root.card.roleChips
            }
        }
        TapHandler {
            enabled: root.card.profileDoor
            onTapped: {
                root.card.openProfile()
                OverlayPresenter.close(root, undefined)
            }
        }
        HoverHandler {
            enabled: root.card.profileDoor
            cursorShape: Qt.PointingHandCursor
        }
    }
    StyledText {
        objectName: "user-card-deleted"
        x: 12
        width: root.width - 24
        visible: root.card.deletedLine
        topPadding: 4
        bottomPadding: 4
        text: qsTrId("userCardDeleted")
        textStyle: AppTheme.text.body
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    BotCardLines {
        x: 16
        width: root.width - 32
        visible: root.card.botLines
        deleted: root.card.botDeleted
        readAll: root.card.botReadAll
        switchedOff: root.card.botSwitchedOff
        style: root.style
    }
}
