pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Bots
import Ravok.Features.People

// One person's profile, top to bottom: the head (the strip, the picture in its ring, the verbs),
// the friend refusal line, the names, the roles of the server it was opened from, and the facts (a
// failure notice, the deleted line, a skeleton while loading, or the card and then a bot's
// commands or the mutual friends and servers). Its height is its content's; the dialog and the
// page scroll it.
Column {
    id: root

    required property UserProfileBodyModel viewModel
    // The strip's upper corners, to follow a dialog's.
    property real stripRadius: 0

    spacing: 0
    Component.onCompleted: root.viewModel.start()

    UserIdentityModel {
        id: identity

        services: FaceServices
        userId: root.viewModel.userId
        displayName: root.viewModel.displayName
        username: root.viewModel.handle
    }

    component SquareButton: T.Button {
        id: square

        property string glyph
        property string tip

        implicitWidth: 44
        implicitHeight: 44
        hoverEnabled: true
        opacity: enabled ? 1 : 0.45
        Accessible.name: tip
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: square.glyph
                size: 20
            }
        }
        background: Rectangle {
            radius: 8
            color: square.down || square.hovered ? AppTheme.colors.raised : "transparent"
            border.width: 1
            border.color: AppTheme.colors.line
            FocusRing { shown: square.visualFocus }
        }
        HoverLabelOnDemand {
            anchors.fill: parent
            text: square.tip
            shown: square.hovered && square.tip.length > 0
        }
    }

    // The head: the strip, the picture overlapping its lower edge, the verbs at the right.
    Item {
        width: root.width
        height: 154

        Rectangle {
            id: strip

            objectName: "profile-strip"
            width: parent.width
            height: 104
            radius: root.stripRadius
            color: root.viewModel.strip.tinted ? (AppTheme.dark ? root.viewModel.strip.dark : root.viewModel.strip.light)
                                                : AppTheme.colors.accentSoft

            // Square below the rounded upper corners.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height - root.stripRadius
                color: strip.color
            }
        }
        Rectangle {
            x: 16
            y: 60
            width: 100
            height: 100
            radius: 50
            color: AppTheme.colors.canvas

            UserAvatar {
                id: avatar

                objectName: "user-profile-avatar"
                anchors.centerIn: parent
                userId: root.viewModel.userId
                name: identity.name
                size: 88
                opensPicture: true
                onOpenPicture: (bytes) => viewer.createObject(root, { bytes: bytes, name: identity.name,
                                                                      aspect: root.viewModel.pictureAspect(bytes) })
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            spacing: 8

            FilledButton {
                objectName: "user-profile-edit"
                visible: root.viewModel.verbs === 1
                text: qsTrId("userProfileEdit")
                onClicked: root.viewModel.editProfile()
            }
            FilledButton {
                id: message

                objectName: "user-profile-message"
                visible: root.viewModel.verbs === 2
                text: qsTrId("userProfileMessage")
                leftPadding: 16
                contentItem: Row {
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chat_bubble_outline"
                        size: 18
                        color: message.ink
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: message.text
                        textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                        color: message.ink
                    }
                }
                onClicked: root.viewModel.message()
            }
            SquareButton {
                objectName: "user-card-friend"
                visible: root.viewModel.friendShown
                enabled: !root.viewModel.friendBusy
                glyph: root.viewModel.friendIcon
                tip: root.viewModel.friendLabel
                onClicked: root.viewModel.friendAction()
            }
            SquareButton {
                id: more

                objectName: "user-profile-more"
                visible: root.viewModel.moreShown
                glyph: "more_horiz"
                tip: qsTrId("userProfileMore")
                onClicked: root.viewModel.more(more)
            }
        }
    }
    Item {
        width: root.width
        height: 8
    }
    StyledText {
        objectName: "user-profile-friend-refusal"
        x: 16
        width: root.width - 32
        visible: text.length > 0
        horizontalAlignment: Text.AlignRight
        text: root.viewModel.refusalLine
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.danger
        wrapMode: Text.Wrap
    }
    // The names.
    Column {
        x: 16
        width: root.width - 32
        spacing: 2

        Row {
            width: parent.width
            spacing: 8

            StyledText {
                id: title

                objectName: "user-profile-name"
                width: Math.min(implicitWidth, parent.width - (tag.visible ? tag.width + 8 : 0))
                text: identity.deleted || root.viewModel.deletedUser ? qsTrId("userDeletedAccount") : identity.name
                textStyle: AppTheme.text.sized(AppTheme.text.atStrong(AppTheme.text.title), 24, 1.25)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            BotTag {
                id: tag

                anchors.verticalCenter: title.verticalCenter
                visible: root.viewModel.bot
            }
        }
        StyledText {
            objectName: "user-profile-handle"
            visible: identity.handleLine.length > 0
            text: identity.handleLine
            color: AppTheme.colors.inkSoft
        }
        StyledText {
            objectName: "user-profile-unverified"
            visible: identity.handleLine.length > 0
            text: qsTrId("userProfileUnverified")
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkFaint
        }
    }
    Item {
        width: root.width
        height: 12
        visible: roleChips.visible
    }
    Flow {
        id: roleChips

        objectName: "user-profile-roles"
        x: 16
        width: root.width - 32
        spacing: 6
        visible: root.viewModel.roles.length > 0

        Repeater {
            model: root.viewModel.roles

            Rectangle {
                id: chip

                required property var modelData

                implicitWidth: chipRow.implicitWidth + 16
                implicitHeight: 24
                radius: 12
                color: AppTheme.colors.surface
                border.width: 1
                border.color: AppTheme.colors.line

                Row {
                    id: chipRow

                    anchors.centerIn: parent
                    spacing: 6

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: chip.modelData.color !== undefined ? chip.modelData.color : AppTheme.colors.inkFaint
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.name
                        textStyle: AppTheme.text.caption
                    }
                }
            }
        }
    }
    Item {
        width: root.width
        height: 16
    }
    // The facts.
    Item {
        x: 16
        width: root.width - 32
        height: facts.implicitHeight

        Column {
            id: facts

            width: parent.width
            spacing: 12

            NoticeBar {
                objectName: "user-profile-error"
                width: parent.width
                visible: root.viewModel.facts === 0
                icon: root.viewModel.failureRetries ? "error_outline" : "hourglass_empty"
                text: root.viewModel.failureLine
                actionLabel: root.viewModel.failureRetries ? qsTrId("userProfileRetry") : ""
                onActionTriggered: root.viewModel.retry()
            }
            StyledText {
                objectName: "user-profile-deleted"
                width: parent.width
                visible: root.viewModel.facts === 1
                text: qsTrId("userProfileDeleted")
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            Column {
                width: parent.width
                visible: root.viewModel.facts === 2
                spacing: 12

                SkeletonRows {
                    width: parent.width
                    count: 2
                }
                SkeletonRows {
                    width: parent.width
                    count: 3
                }
            }
            Rectangle {
                objectName: "user-profile-card"
                width: parent.width
                height: card.implicitHeight + 24
                visible: root.viewModel.facts === 3 && root.viewModel.cardShown
                radius: 8
                color: AppTheme.colors.surface

                Column {
                    id: card

                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6

                    StyledText {
                        visible: root.viewModel.bio.length > 0
                        text: qsTrId("userProfileAboutMe")
                        textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
                        color: AppTheme.colors.inkSoft
                    }
                    StyledText {
                        objectName: "user-profile-bio"
                        width: parent.width
                        visible: root.viewModel.bio.length > 0
                        text: root.viewModel.bio
                        wrapMode: Text.Wrap
                    }
                    StyledText {
                        objectName: "user-profile-member-since"
                        width: parent.width
                        visible: root.viewModel.memberSinceLine.length > 0
                        text: root.viewModel.memberSinceLine
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                    StyledText {
                        visible: root.viewModel.serverDates
                        text: qsTrId("userProfileMemberSinceCaption")
                        textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
                        color: AppTheme.colors.inkSoft
                    }
                    Row {
                        objectName: "user-profile-dates"
                        visible: root.viewModel.serverDates
                        spacing: 16

                        Row {
                            spacing: 6
                            AppMark {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 16
                            }
                            StyledText {
                                objectName: "user-profile-account-date"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.viewModel.accountDate
                            }
                        }
                        Row {
                            visible: root.viewModel.joinDate.length > 0
                            spacing: 6
                            IconAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                kind: IconFaceModel.Server
                                faceId: root.viewModel.serverId
                                name: root.viewModel.serverName
                                size: 16
                            }
                            StyledText {
                                objectName: "user-profile-join-date"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.viewModel.joinDate
                            }
                        }
                    }
                }
            }
            Column {
                objectName: "user-profile-commands"
                width: parent.width
                visible: root.viewModel.facts === 3 && root.viewModel.commands.length > 0
                spacing: 6

                StyledText {
                    text: qsTrId("userProfileCommands")
                    textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
                    color: AppTheme.colors.inkSoft
                }
                Repeater {
                    model: root.viewModel.commands

                    BotCommandLine {
                        required property var modelData

                        width: parent.width
                        name: modelData.name
                        description: modelData.description
                    }
                }
            }
            MutualsTabs {
                width: parent.width
                visible: root.viewModel.mutualsShown
                viewModel: root.viewModel.mutuals
            }
        }
    }
    Item {
        width: root.width
        height: 24
    }

    Component {
        id: viewer

        AvatarViewerPage {
            onClosed: destroy()
        }
    }
}
