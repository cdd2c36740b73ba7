pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// The screen of one voice channel: the header (name, head count, LIVE while someone shares), the
// people as a grid of seats fitted to the area left and paged 16 at a time, and a foot with the
// room's controls while the user is in this channel, or the Join button and its line while not.
// Its children are the header's extra actions.
Rectangle {
    id: root

    required property VoiceRoomViewModel viewModel
    // The header's leading button (the route page's way back) and an action of the host after the
    // view's own (the workspace's members).
    property Item leading: null
    property Item hostAction: null
    default property alias headerActions: header.actions

    readonly property bool compact: root.viewModel.compact
    readonly property real inset: compact ? 12 : 24

    color: AppTheme.colors.canvas

    Binding {
        target: root.viewModel
        property: "windowSize"
        value: Qt.size(root.Window.width, root.Window.height)
        when: root.Window.window !== null
    }

    PaneHeader {
        id: header

        objectName: "room-header"
        width: root.width
        compact: !root.compact
        title: root.viewModel.title
        subtitle: root.viewModel.subtitle
        leadingButton: root.leading
        leading: Icon {
            objectName: "room-header-glyph"
            name: "volume_up"
            size: 17
            color: AppTheme.colors.positive
            Accessible.ignored: false
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTrId("voiceChannelDefaultName")
        }
        titleGlyph: root.viewModel.live ? liveBadge : null

        // Once given, the header keeps the badge in its glyph slot: it hides itself when the live ends.
        readonly property Item liveBadge: LiveBadge {
            objectName: "room-live"
            visible: root.viewModel.live
        }

        HeaderAction {
            objectName: "room-back-to-grid"
            visible: root.viewModel.staged
            glyph: "grid_view"
            tooltip: qsTrId("stageBackToGrid")
            onClicked: root.viewModel.unpromote()
        }
        Item {
            id: hostSlot

            width: root.hostAction ? root.hostAction.width : 0
            height: root.hostAction ? root.hostAction.height : 0
            visible: root.hostAction !== null
        }
    }
    onHostActionChanged: if (hostAction) hostAction.parent = hostSlot
    Component.onCompleted: if (hostAction) hostAction.parent = hostSlot

    Item {
        id: announcementRow

        x: root.inset
        y: header.height + (root.compact ? 12 : 20)
        width: root.width - 2 * root.inset
        property real cardHeight: 0
        height: announcement.count > 0 ? cardHeight + (root.compact ? 12 : 16) : 0

        Repeater {
            id: announcement

            model: root.viewModel.announcedUserId.length > 0 ? 1 : 0

            delegate: ShareAnnouncement {
                x: (announcementRow.width - width) / 2
                width: root.compact ? announcementRow.width : implicitWidth
                userId: root.viewModel.announcedUserId
                name: root.viewModel.announcedName
                text: root.viewModel.announcementText
                compact: root.compact
                onWatch: root.viewModel.watchAnnounced()
                onDismiss: root.viewModel.dismissAnnouncement()
                onHeightChanged: announcementRow.cardHeight = height
                Component.onCompleted: announcementRow.cardHeight = height
            }
        }
    }

    Item {
        id: body

        objectName: "room-body"
        x: root.inset
        y: announcementRow.y + announcementRow.height
        width: root.width - 2 * root.inset
        height: Math.max(0, foot.y - 8 - y)

        readonly property bool pagerBelow: root.viewModel.pager && root.compact

        Binding {
            target: root.viewModel
            property: "gridArea"
            value: Qt.size(body.width, grid.height)
        }

        Flickable {
            id: grid

            objectName: "room-grid"
            visible: !root.viewModel.staged
            width: parent.width
            height: parent.height - (body.pagerBelow ? pagerBelow.height : 0)
            interactive: root.viewModel.scrolls
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, group.height)
            boundsBehavior: Flickable.StopAtBounds

            Item {
                id: group

                readonly property int columns: Math.max(1, root.viewModel.columns)
                readonly property real tileWidth: root.viewModel.tileWidth
                readonly property real tileHeight: root.viewModel.tileHeight
                readonly property int rows: Math.ceil(seats.count / columns)
                readonly property real seatsWidth: columns * tileWidth + (columns - 1) * 10
                readonly property real seatsHeight: rows > 0 ? rows * tileHeight + (rows - 1) * 10 : 0

                width: grid.width
                height: seatsHeight + (root.viewModel.pagerInside ? 56 : 0)
                y: Math.max(0, (grid.height - height) / 2)

                Repeater {
                    id: seats

                    model: root.viewModel.seats

                    delegate: OccupantTile {
                        id: seat

                        readonly property int row: Math.floor(index / group.columns)
                        readonly property int column: index % group.columns
                        readonly property int inRow: Math.min(group.columns, seats.count - row * group.columns)

                        x: (group.width - (inRow * group.tileWidth + (inRow - 1) * 10)) / 2
                           + column * (group.tileWidth + 10)
                        y: row * (group.tileHeight + 10)
                        width: group.tileWidth
                        height: group.tileHeight
                        avatarSize: root.viewModel.avatarSize
                        onTapped: root.viewModel.tapSeat(seat.index)
                        onMenuRequested: (at) => root.viewModel.openSeatMenu(seat.index, seat, at)
                    }
                }
                Pager {
                    visible: root.viewModel.pagerInside
                    y: group.seatsHeight
                    width: group.width
                    viewModel: root.viewModel
                }
            }
        }
        Item {
            id: staging

            objectName: "room-stage"
            visible: root.viewModel.staged
            anchors.fill: parent
            focus: root.viewModel.staged
            Keys.onEscapePressed: root.viewModel.stepBack()

            ShareStage {
                id: stage

                width: parent.width
                height: Math.max(0, parent.height - 16 - strip.height)
                caption: root.viewModel.stageCaption
                letGoLabel: root.viewModel.stageLetGo
                spoken: root.viewModel.stageSpoken
                ratio: root.viewModel.stageRatio
                share: root.viewModel.stageShare
                ownShare: root.viewModel.stageOwnShare
                canStop: root.viewModel.stageOwnShare
                soundControl: root.viewModel.stageHasSound ? stageSound : null
                compact: root.compact
                onLetGo: root.viewModel.unpromote()
                onFullScreen: root.viewModel.enterFullScreen()
                onStop: root.viewModel.stopShare()
            }
            ShareSoundControl {
                id: stageSound

                visible: root.viewModel.stageHasSound
                control: root.viewModel.stageSound
            }
            ListView {
                id: strip

                objectName: "room-strip"
                readonly property real seatHeight: root.compact ? 66 : 96

                // Under the full-screen picture its seats' videos would be drawn unseen.
                visible: fullScreenLayer.item === null

                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, contentWidth)
                height: seatHeight
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.viewModel.strip

                delegate: OccupantTile {
                    id: stripSeat

                    width: strip.seatHeight * 16 / 9
                    height: strip.seatHeight
                    avatarSize: root.viewModel.stripAvatarSize
                    onTapped: root.viewModel.tapStripSeat(stripSeat.index)
                    onMenuRequested: (at) => root.viewModel.openStripSeatMenu(stripSeat.index, stripSeat, at)
                }
            }
        }
        Pager {
            id: pagerBelow

            visible: body.pagerBelow && !root.viewModel.staged
            anchors.bottom: parent.bottom
            width: parent.width
            viewModel: root.viewModel
        }
    }

    Column {
        id: foot

        objectName: "room-foot"
        x: root.compact ? 12 : 24
        width: root.width - 2 * x
        y: root.height - height
        topPadding: 6
        bottomPadding: root.compact ? 12 : 20
        spacing: 8

        StyledText {
            objectName: "room-connecting"
            visible: root.viewModel.inRoom && root.viewModel.connecting
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("voiceRoomConnecting")
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
        }
        RoomControlRow {
            visible: root.viewModel.inRoom
            width: parent.width
            viewModel: root.viewModel
        }
        Item {
            objectName: "room-join-foot"
            visible: !root.viewModel.inRoom
            width: parent.width
            height: joinColumn.height

            Column {
                id: joinColumn

                width: parent.width
                spacing: 8

                ControlButton {
                    objectName: "room-join"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.compact ? parent.width : implicitWidth
                    compact: root.compact
                    horizontalInset: 20
                    glyph: "headphones"
                    label: root.viewModel.joinLabel
                    tooltip: root.viewModel.joinLabel
                    labelStyle: AppTheme.text.atMedium(AppTheme.text.body)
                    acts: root.viewModel.joinActs
                    onClicked: root.viewModel.join()
                }
                StyledText {
                    objectName: "room-join-line"
                    visible: text.length > 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.viewModel.joinLine
                    textStyle: AppTheme.text.caption
                    color: root.viewModel.joinLineWarns ? AppTheme.colors.caution : AppTheme.colors.inkSoft
                }
            }
        }
    }

    // The one picture of the stage: it moves between the stage and the full screen, so the same
    // video view goes on showing.
    Item {
        id: stagePicture

        objectName: "stage-picture"
        parent: fullScreenLayer.item ? fullScreenLayer.item.pictureSlot : stage.pictureSlot
        anchors.fill: parent
        visible: root.viewModel.staged

        ShareVideo {
            anchors.fill: parent
            // Rounded inside the stage's box, square over the whole window.
            radius: layers.count > 0 ? 0 : 9
            visible: root.viewModel.stagePicture !== "avatar"
            video: root.viewModel.stageVideo
            hasVideo: root.viewModel.stageHasVideo
            aspect: root.viewModel.stageShare ? root.viewModel.stageRatio : 0
            mirrored: root.viewModel.stageMirrored
        }
        UserAvatar {
            anchors.centerIn: parent
            visible: root.viewModel.stagePicture === "avatar"
            userId: root.viewModel.stageUserId
            name: root.viewModel.stageName
            size: 96
        }
    }
    Item {
        id: fullScreenLayer

        // Above everything in the window; the room stays built beneath it.
        readonly property ShareFullScreen item: layers.count > 0 ? layers.itemAt(0) as ShareFullScreen : null
        parent: root.Window.contentItem
        anchors.fill: parent
        z: 10000
        visible: layers.count > 0

        Repeater {
            id: layers

            model: root.viewModel.fullScreen && root.viewModel.fullScreenControls !== null ? 1 : 0

            delegate: ShareFullScreen {
                width: fullScreenLayer.width
                height: fullScreenLayer.height
                controls: root.viewModel.fullScreenControls
                caption: root.viewModel.stageCaption
                spoken: root.viewModel.fullScreenSpoken
                letGoLabel: root.viewModel.stageLetGo
                share: root.viewModel.stageShare
                muted: root.viewModel.stageMuted
                muteActs: root.viewModel.stageMuteActs
                pushToTalk: root.viewModel.pushToTalk
                onExit: root.viewModel.leaveFullScreen()
                onLetGo: root.viewModel.unpromote()
                onLeave: root.viewModel.leave()
                onToggleMute: root.viewModel.toggleMuteFromStage()
                Component.onCompleted: forceActiveFocus()
            }
            onCountChanged: if (count === 0 && root.viewModel.staged) staging.forceActiveFocus()
        }
    }
}
