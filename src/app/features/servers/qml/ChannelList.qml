pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Servers

// One server's channels: the sync bar, then the text, secret and voice sections (a header that
// folds its section, the rows under it), or the empty state; every row and header has its menu, and
// a reveal scrolls its row into the middle. Names are plain text.
Item {
    id: root

    required property ChannelListModel viewModel

    objectName: "channel-list"

    NoticeBar {
        id: syncBar

        objectName: "channel-list-sync"
        width: parent.width
        visible: root.viewModel.syncLine.length > 0
        height: visible ? implicitHeight : 0
        icon: "wifi_off"
        text: root.viewModel.syncLine
        actionLabel: qsTrId("channelListRetry")
        onActionTriggered: root.viewModel.retry()
    }
    ListView {
        id: list

        objectName: "channel-list-rows"
        anchors.top: syncBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: root.viewModel
        boundsBehavior: root.viewModel.wide ? Flickable.StopAtBounds : Flickable.DragOverBounds
        onDragEnded: if (!root.viewModel.wide && contentY < -64) root.viewModel.pull()
        ScrollBar.vertical: ScrollBar {}

        NumberAnimation {
            id: reveal

            target: list
            property: "contentY"
            duration: 180
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.2, 0.0, 0.2, 1.0, 1.0, 1.0]
            onFinished: root.viewModel.revealed()
        }
        // After the current frame: the row is laid out by then.
        Timer {
            id: revealLater

            interval: 0
            onTriggered: {
                const index = root.viewModel.revealIndex
                if (index < 0)
                    return
                const from = list.contentY
                list.positionViewAtIndex(index, ListView.Center)
                const to = list.contentY
                list.contentY = from
                reveal.from = from
                reveal.to = to
                reveal.restart()
            }
        }
        Connections {
            target: root.viewModel

            function onRevealRequested() {
                revealLater.restart()
            }
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            enabled: root.viewModel.mayManage
            onTapped: (point) => root.viewModel.openListMenu(list, point.position.x, point.position.y)
        }

        delegate: Item {
            id: line

            required property int index
            required property string type
            required property string key
            required property string title
            required property string glyph
            required property string glyphLabel
            required property bool dimmed
            required property string trailing
            required property string trailingLabel
            required property string badgeKind
            required property int badgeCount
            required property bool selected
            required property string subtitle
            required property bool live
            required property int minHeight
            required property bool tappable
            required property bool collapsed
            required property bool collapsible
            required property VoiceRosterModel roster
            // Read once: the delegate may outlive the view while it goes.
            readonly property ChannelListModel owner: root.viewModel

            width: list.width
            height: line.type === "section" ? header.height : row.height + rosterBox.height

            SectionLabel {
                id: header

                objectName: line.type === "section" ? line.key : ""
                visible: line.type === "section"
                width: line.width
                dense: line.owner.wide
                text: line.title
                trailing: line.collapsible ? chevron : null
                Accessible.role: line.collapsible ? Accessible.Button : Accessible.Heading
                Accessible.name: line.title
                Accessible.checkable: line.collapsible
                Accessible.checked: !line.collapsed

                Icon {
                    id: chevron

                    visible: line.collapsible
                    name: line.collapsed ? "chevron_right" : "expand_more"
                    size: 16
                    color: AppTheme.colors.inkFaint
                }
                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    enabled: line.collapsible
                    onTapped: line.owner.toggleSection(line.index)
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => line.owner.openMenu(line.index, header, point.position.x, point.position.y)
                }
            }
            DesignRow {
                id: row

                objectName: line.type === "section" ? "" : line.key
                visible: line.type !== "section"
                width: line.width
                title: line.title
                subtitle: line.subtitle
                dense: line.owner.wide
                wholeTitleOnHover: line.owner.wide
                minHeight: line.minHeight
                tappable: line.tappable
                selected: line.selected
                opacity: 1
                titleColor: line.dimmed ? Qt.alpha(AppTheme.colors.ink, 0.45) : AppTheme.colors.ink
                leading: glyphItem
                trailing: trailingItem
                actions: line.type === "section" ? null : line.owner.actionsFor(line.index)
                onTapped: line.owner.activate(line.index)

                Icon {
                    id: glyphItem

                    name: line.glyph
                    size: 18
                    opacity: line.dimmed ? 0.45 : 1
                    color: AppTheme.colors.inkSoft
                    Accessible.ignored: false
                    Accessible.name: line.glyphLabel
                }
                Row {
                    id: trailingItem

                    spacing: 6

                    StyledText {
                        objectName: "channel-live-" + line.key
                        visible: line.live
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("channelLive")
                        textStyle: AppTheme.text.overline
                        color: AppTheme.colors.danger
                    }
                    StyledText {
                        visible: line.trailing.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: line.trailing
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.inkFaint
                        Accessible.name: line.trailingLabel
                    }
                    StatusDot {
                        visible: line.badgeKind === "dot"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    CountBadge {
                        visible: line.badgeKind === "count"
                        anchors.verticalCenter: parent.verticalCenter
                        count: line.badgeCount
                    }
                }
            }
            // Who is in a voice channel, under its row, with a small gap below.
            Column {
                id: rosterBox

                anchors.top: row.bottom
                width: line.width
                bottomPadding: line.roster !== null ? 4 : 0

                Repeater {
                    model: line.roster !== null ? 1 : 0

                    VoiceRosterRows {
                        width: rosterBox.width
                        viewModel: line.roster
                    }
                }
            }
        }
    }
    EmptyState {
        objectName: "channel-list-empty"
        anchors.centerIn: list
        width: Math.min(parent.width - 32, 400)
        visible: root.viewModel.empty
        small: root.viewModel.wide
        title: qsTrId("channelListNoChannels")
        body: root.viewModel.mayManage ? qsTrId("channelListAddFromMenu") : ""
    }
    // A pull's read runs: the mark stays at the list's top until the channels are ready again.
    CircularProgress {
        objectName: "channel-list-refreshing"
        anchors.horizontalCenter: parent.horizontalCenter
        y: syncBar.height + 12
        lineWidth: 2.5
        visible: root.viewModel.refreshing && !root.viewModel.wide
    }
}
