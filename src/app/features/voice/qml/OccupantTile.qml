pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// One person of a voice room: a card with their picture (camera, share or avatar), a name chip
// with the state marks along its bottom edge and an accent border while they speak. A secondary
// click or a long press opens their card, or one's own actions. The seat's roles come from the
// room's seats model; a change of who speaks rewrites `speaking` alone.
Item {
    id: tile

    required property int index
    required property string seatKey
    required property string userId
    required property string name
    required property bool isSelf
    required property bool isBot
    required property bool speaking
    required property bool liveMark
    required property bool deafenedMark
    required property bool micOffMark
    required property bool serverMutedMark
    required property bool mutedForMeMark
    required property string picture
    required property var video
    required property bool mirrored
    required property string spokenLabel
    required property bool hasMenu
    required property bool opensCard
    required property bool tappable
    required property bool watchable
    required property bool focused
    required property string hint
    property real avatarSize: 48

    // `at`: a point of the window, or undefined (under the tile).
    signal menuRequested(var at)
    // A tap on a tappable tile: the room promotes the person, or returns them.
    signal tapped()

    objectName: seatKey
    Accessible.role: tile.tappable || tile.hasMenu || tile.opensCard ? Accessible.Button : Accessible.StaticText
    Accessible.name: tile.spokenLabel
    Accessible.description: tile.tappable ? tile.hint : ""

    Rectangle {
        id: card

        anchors.fill: parent
        radius: 10
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.line
        clip: true

        Item {
            anchors.fill: parent
            anchors.margins: 1
            Accessible.ignored: true

            UserAvatar {
                objectName: "tile-avatar"
                anchors.centerIn: parent
                visible: tile.picture === "avatar"
                userId: tile.userId
                name: tile.name
                size: tile.avatarSize
            }
            SharingPlacard {
                anchors.fill: parent
                visible: tile.picture === "placard"
            }
            Loader {
                anchors.fill: parent
                active: tile.picture === "camera" || tile.picture === "share"
                Component.onCompleted: setSource("TileVideo.qml", {
                    "video": Qt.binding(() => tile.video),
                    "camera": Qt.binding(() => tile.picture === "camera"),
                    "mirrored": Qt.binding(() => tile.mirrored)
                })
            }
        }
    }
    Rectangle {
        id: chip

        // The name gives way first; the marks and "(you)" keep their room.
        readonly property real fixedWidth: (tile.isBot ? bot.implicitWidth + 6 : 0)
                                           + (tile.isSelf ? you.implicitWidth + 4 : 0)
                                           + (marks.visible ? marks.implicitWidth : 0)

        objectName: "tile-chip"
        x: 6
        y: tile.height - height - 6
        width: Math.min(nameText.implicitWidth + fixedWidth + 14, tile.width - 12)
        height: chipRow.implicitHeight + 6
        radius: 6
        color: Qt.rgba(AppTheme.colors.canvas.r, AppTheme.colors.canvas.g, AppTheme.colors.canvas.b, 0.72)
        Accessible.ignored: true

        Row {
            id: chipRow

            x: 7
            y: 3
            spacing: 0

            UserName {
                id: nameText

                objectName: "tile-name"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, chip.width - 14 - chip.fixedWidth))
                userId: tile.userId
                fallback: tile.name
                textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.caption), 12, 1.2)
            }
            Item {
                visible: tile.isBot
                width: 6
                height: 1
            }
            BotTag {
                id: bot

                anchors.verticalCenter: parent.verticalCenter
                visible: tile.isBot
            }
            Item {
                visible: tile.isSelf
                width: 4
                height: 1
            }
            StyledText {
                id: you

                objectName: "tile-you"
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.isSelf
                text: qsTrId("voiceTileYouMark")
                textStyle: AppTheme.text.captionTight
                color: AppTheme.colors.inkFaint
                maximumLineCount: 1
            }
            Row {
                id: marks

                anchors.verticalCenter: parent.verticalCenter
                visible: tile.liveMark || tile.deafenedMark || tile.micOffMark || tile.serverMutedMark
                         || tile.mutedForMeMark || tile.speaking || tile.focused
                leftPadding: 6
                spacing: 6

                LiveBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.liveMark
                }
                DeafenMark {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.deafenedMark
                }
                MicOffMark {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.micOffMark
                }
                ServerMuteMark {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.serverMutedMark
                }
                MutedForMeMark {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.mutedForMeMark
                }
                SpeakingBars {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.speaking
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.focused
                    name: "fullscreen"
                    size: 12
                    color: AppTheme.colors.accent
                }
            }
        }
    }
    Rectangle {
        objectName: "tile-ring"
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: tile.speaking ? AppTheme.colors.accent : "transparent"
    }
    Rectangle {
        id: watchPill

        objectName: "tile-watch"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        visible: tile.watchable
        width: pillRow.implicitWidth + 20
        height: pillRow.implicitHeight + 12
        radius: height / 2
        readonly property bool lit: hover.hovered
        color: lit ? AppTheme.colors.ink
                   : Qt.rgba(AppTheme.colors.canvas.r, AppTheme.colors.canvas.g, AppTheme.colors.canvas.b, 0.86)
        border.width: 1
        border.color: lit ? AppTheme.colors.ink : AppTheme.colors.line
        Accessible.ignored: true

        Row {
            id: pillRow

            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "play_arrow"
                size: 16
                color: watchPill.lit ? AppTheme.colors.canvas : AppTheme.colors.ink
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("voiceTileWatch")
                textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.small), 13, 1.1)
                color: watchPill.lit ? AppTheme.colors.canvas : AppTheme.colors.ink
                maximumLineCount: 1
            }
        }
    }
    HoverHandler {
        id: hover

        enabled: tile.watchable
        cursorShape: tile.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    // The tap lives inside the menu's region: a region lying over it would take the primary press
    // for its long press, and the tap (the seat's "Watch" too) would never come. A press that
    // opened the menu is no tap when it ends.
    ContextMenuRegion {
        id: menuRegion

        property bool menuDuringPress: false

        anchors.fill: parent
        handler: tile.hasMenu || tile.opensCard ? (at) => {
            menuRegion.menuDuringPress = true;
            tile.menuRequested(at);
        } : undefined

        Item {
            anchors.fill: parent

            TapHandler {
                enabled: tile.tappable
                onPressedChanged: if (pressed) menuRegion.menuDuringPress = false
                onTapped: if (!menuRegion.menuDuringPress) tile.tapped()
            }
        }
    }
}
