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

        readonly property Item liveBadge: LiveBadge {
            objectName: "room-live"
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
        id: body

        objectName: "room-body"
        x: root.inset
        y: header.height + (root.compact ? 12 : 20)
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
        Pager {
            id: pagerBelow

            visible: body.pagerBelow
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
}
