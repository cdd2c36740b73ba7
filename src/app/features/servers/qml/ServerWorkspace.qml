pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The servers workspace of a window that is not compact: the servers column, or, once a server is
// chosen, its channels column (the server menu on its title), the chosen channel and the context
// pane; side by side from 960 pixels (the pane docked), the pane floating over the channel from
// 720, and one region at a time below. Regions later screens fill show a stand-in naming them. The
// chosen server's card host is the scope of every view inside (channel rows, mention chips, voice
// seats open cards through it).
UserCardScope {
    id: root

    required property ServerWorkspaceViewModel viewModel
    readonly property bool single: root.viewModel.arrangement === "single"
    readonly property real columnWidth: root.single ? root.width : 240

    objectName: "server-workspace"
    opener: root.viewModel.cards

    Binding {
        target: root.viewModel
        property: "width"
        value: root.width
    }

    Keys.onEscapePressed: (event) => {
        event.accepted = root.viewModel.escape()
    }

    // No server chosen: the user's servers.
    FocusScope {
        id: serversColumn

        objectName: "server-workspace-servers"
        visible: !root.viewModel.hasServer
        width: root.columnWidth
        height: root.height

        PaneScope {
            anchors.fill: parent

            PaneHeader {
                id: serversHeader

                width: parent.width
                compact: true
                title: qsTrId("serverWorkspaceServers")

                HeaderAction {
                    id: addServer

                    objectName: "server-workspace-add"
                    glyph: "add"
                    tooltip: qsTrId("serverWorkspaceJoinOrCreate")
                    onClicked: root.viewModel.openJoinOrCreate(addServer)
                }
            }
            ServerListView {
                y: serversHeader.height
                width: parent.width
                height: parent.height - y
                viewModel: root.viewModel.servers
            }
        }
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            visible: !root.single
            color: AppTheme.colors.line
        }
    }

    // A server chosen: its channels.
    FocusScope {
        id: channelsColumn

        objectName: "server-workspace-channels"
        visible: root.viewModel.hasServer && !(root.single && root.viewModel.hasChannel)
        width: root.columnWidth
        height: root.height

        PaneScope {
            anchors.fill: parent

            PaneHeader {
                id: channelsHeader

                objectName: "server-workspace-menu"
                width: parent.width
                compact: true
                title: root.viewModel.serverName
                titleMenu: root.viewModel.serverMenu
                titleMenuOnTap: true
                leadingButton: IconButton {
                    objectName: "server-workspace-all-servers"
                    glyph: "chevron_left"
                    label: qsTrId("serverWorkspaceAllServers")
                    onClicked: root.viewModel.clearServer()
                }
            }
            SkeletonRows {
                objectName: "channel-list-loading"
                y: channelsHeader.height
                width: parent.width
                visible: !root.viewModel.channelsReady
                count: 6
                dense: true
            }
            ChannelList {
                y: channelsHeader.height
                width: parent.width
                height: parent.height - y - columnVoiceBar.height
                visible: root.viewModel.channelsReady
                viewModel: root.viewModel.channels
            }
            // The voice bar of this server's channel, as the voice screens draw it.
            Loader {
                id: columnVoiceBar

                readonly property QtObject bar: root.viewModel.voiceBar

                objectName: "server-workspace-voice-bar"
                anchors.bottom: parent.bottom
                width: parent.width
                onBarChanged: {
                    if (bar === null)
                        source = ""
                    else
                        setSource(root.viewModel.voiceBarView, { "viewModel": bar })
                }
                Component.onCompleted: barChanged()
            }
        }
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            visible: !root.single
            color: AppTheme.colors.line
        }
    }

    // The main region.
    FocusScope {
        id: main

        objectName: "server-workspace-main"
        visible: root.single ? (root.viewModel.hasServer && root.viewModel.hasChannel) : true
        x: root.single ? 0 : 240
        width: root.width - x - (root.viewModel.paneShown && root.viewModel.paneDocked ? 240 : 0)
        height: root.height

        StyledText {
            objectName: "server-workspace-placeholder"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            horizontalAlignment: Text.AlignHCenter
            visible: !root.viewModel.hasChannel
            text: root.viewModel.hasServer ? qsTrId("serverWorkspacePickChannel") : qsTrId("serverWorkspacePickServer")
            textStyle: AppTheme.text.body
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        // A voice channel's room, as the voice screens draw it (with a way back of its own in the
        // single arrangement, and the members action).
        Loader {
            id: voicePane

            readonly property QtObject room: root.viewModel.voiceRoom

            objectName: "server-workspace-voice-room"
            anchors.fill: parent
            visible: room !== null
            onRoomChanged: {
                if (room === null) {
                    setSource("")
                    return
                }
                setSource(root.viewModel.voiceRoomView, {
                    "viewModel": room,
                    "leading": Qt.binding(() => root.viewModel.backButton ? voiceBack : null),
                    "hostAction": voiceMembers
                })
            }
            Component.onCompleted: roomChanged()

            IconButton {
                id: voiceBack

                objectName: "server-workspace-voice-back"
                visible: root.viewModel.backButton
                glyph: "chevron_left"
                label: qsTrId("serverWorkspaceChannels")
                onClicked: root.viewModel.clearChannel()
            }
            HeaderAction {
                id: voiceMembers

                objectName: "server-workspace-voice-members"
                glyph: "people_outline"
                tooltip: qsTrId("serverWorkspaceMembers")
                active: root.viewModel.membersShown
                onClicked: root.viewModel.toggleContext()
            }
        }
        PaneScope {
            anchors.fill: parent
            visible: root.viewModel.hasChannel && root.viewModel.voiceRoom === null

            PaneHeader {
                id: channelHeader

                objectName: "server-workspace-channel-header"
                width: parent.width
                compact: true
                title: root.viewModel.channelName
                // A secret channel's readers line; its title opens the channel's info.
                subtitle: root.viewModel.secretView !== null ? root.viewModel.secretView.headerLine : ""
                titleDoor: root.viewModel.secretChannel
                onTitleTapped: root.viewModel.openSecretInfo()
                // Held as values, not children: a header's children are its actions.
                readonly property Item kindGlyph: Icon {
                    objectName: "server-workspace-channel-glyph"
                    name: root.viewModel.channelGlyph
                    size: 18
                    Accessible.ignored: false
                    Accessible.name: root.viewModel.channelGlyphLabel
                }
                // A text channel's community glyph, with the bots that read every message.
                readonly property Item roomGlyph: RoomHeaderGlyph {
                    visible: root.viewModel.textChannel || root.viewModel.secretChannel
                    kind: root.viewModel.secretChannel ? ThreadRules.Secret : ThreadRules.Community
                    bots: root.viewModel.roomBots
                    hasBots: root.viewModel.serverHasBots
                }

                leading: channelHeader.kindGlyph
                titleGlyph: root.viewModel.textChannel || root.viewModel.secretChannel ? channelHeader.roomGlyph : null
                leadingButton: root.viewModel.backButton ? backButton : null

                IconButton {
                    id: backButton

                    objectName: "server-workspace-back"
                    visible: root.viewModel.backButton
                    glyph: "chevron_left"
                    label: qsTrId("serverWorkspaceChannels")
                    onClicked: root.viewModel.clearChannel()
                }
                HeaderAction {
                    id: bell

                    objectName: "channel-notification-bell"
                    visible: root.viewModel.hasBell
                    glyph: "notifications_outlined"
                    tooltip: qsTrId("serverLevelNotifications")
                    active: root.viewModel.bellOpen
                    onClicked: root.viewModel.pressBell(bell)
                }
                HeaderAction {
                    objectName: "server-workspace-members"
                    glyph: "people_outline"
                    tooltip: qsTrId("serverWorkspaceMembers")
                    active: root.viewModel.membersShown
                    onClicked: root.viewModel.toggleContext()
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => root.viewModel.openChannelMenu(channelHeader, point.position.x, point.position.y)
                }
            }
            // A text channel's body below the header (a repeater of zero or one: its delegate is
            // made in this file's context).
            Item {
                id: channelBody

                readonly property bool active: root.viewModel.channelView !== null || root.viewModel.secretView !== null

                objectName: "server-workspace-channel-body"
                anchors.top: channelHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom

                Repeater {
                    model: root.viewModel.channelView !== null ? [root.viewModel.channelView] : []
                    delegate: ChannelView {
                        required property ChannelViewModel modelData

                        width: channelBody.width
                        height: channelBody.height
                        viewModel: modelData
                    }
                }
                Repeater {
                    model: root.viewModel.secretView !== null ? [root.viewModel.secretView] : []
                    delegate: SecretChannelView {
                        required property SecretChannelViewModel modelData

                        width: channelBody.width
                        height: channelBody.height
                        viewModel: modelData
                    }
                }
            }
            // The chosen channel's key stays on screen while it is chosen.
            Item {
                objectName: "server-workspace-channel-" + root.viewModel.channelId
                anchors.fill: parent
            }
        }
    }

    // The pane is made as it opens, so that it slides in and takes the keyboard focus then, and is
    // taken down as it closes.
    Repeater {
        model: root.viewModel.paneShown ? 1 : 0

        delegate: ContextPane {
            id: pane

            objectName: "server-workspace-pane"
            docked: root.viewModel.paneDocked
            x: root.width - width
            height: root.height
            onCloseRequested: root.viewModel.closeContext()

            ContextPaneHeading {
                id: paneHeading

                width: pane.width
                title: root.viewModel.paneTitle
                subtitle: root.viewModel.paneSubtitle
                // Held as a value, not a child: a heading's children are its actions.
                readonly property Item countText: StyledText {
                    objectName: "members-pane-count"
                    visible: root.viewModel.membersPaneShown && text !== ""
                    text: root.viewModel.membersPane.count
                    textStyle: AppTheme.text.body
                    color: AppTheme.colors.inkSoft
                }
                titleGlyph: root.viewModel.membersPaneShown ? paneHeading.countText : null

                IconButton {
                    objectName: "add-override"
                    visible: root.viewModel.overridesPaneShown && root.viewModel.overridesBody !== null
                             && root.viewModel.overridesBody.addShown
                    enabled: root.viewModel.overridesBody !== null && root.viewModel.overridesBody.addEnabled
                    glyph: "add"
                    label: qsTrId("overridesAdd")
                    onClicked: root.viewModel.overridesBody.addException(this)
                }
                IconButton {
                    objectName: "secret-reader-pane-add"
                    visible: root.viewModel.readerPaneShown && root.viewModel.readerPane !== null
                             && root.viewModel.readerPane.manager
                    enabled: root.viewModel.readerPane !== null && !root.viewModel.readerPane.busy
                    glyph: "person_add"
                    label: root.viewModel.readerPane !== null ? root.viewModel.readerPane.addLabel : ""
                    onClicked: root.viewModel.readerPane.add()
                }
            }
            // A repeater of zero or one, not a Loader: a bound file's inline component cannot be made
            // outside its creation context, which a routed page's delegate is. A new body (another
            // channel's) is a new item, which loads on completion.
            Item {
                id: overridesPane

                objectName: "channel-overrides-pane"
                y: paneHeading.height
                width: pane.width
                height: pane.height - y

                Repeater {
                    model: root.viewModel.overridesPaneShown && root.viewModel.overridesBody !== null
                           ? [root.viewModel.overridesBody] : []

                    // Its own body for as long as it lives: the pane's next one is another item.
                    ChannelOverridesBody {
                        required property ChannelOverridesBodyModel modelData

                        width: overridesPane.width
                        height: overridesPane.height
                        viewModel: modelData
                    }
                }
            }
            // As the exceptions' body above: a repeater of zero or one, for the same reason.
            Item {
                id: readerPane

                objectName: "secret-reader-pane"
                y: paneHeading.height
                width: pane.width
                height: pane.height - y

                Repeater {
                    model: root.viewModel.readerPaneShown && root.viewModel.readerPane !== null
                           ? [root.viewModel.readerPane] : []

                    SecretReaderPane {
                        required property SecretReaderPaneModel modelData

                        width: readerPane.width
                        height: readerPane.height
                        viewModel: modelData
                    }
                }
            }
            // The members roster: skeleton rows while loading, the failure with "Try again".
            Item {
                id: membersBody

                objectName: "members-pane"
                y: paneHeading.height
                width: pane.width
                height: pane.height - y
                visible: root.viewModel.membersPaneShown

                SkeletonRows {
                    width: parent.width
                    visible: root.viewModel.membersPane.status === "loading"
                    count: 4
                    dense: true
                }
                Column {
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    visible: root.viewModel.membersPane.status === "error"

                    StyledText {
                        objectName: "members-pane-error"
                        width: parent.width
                        text: root.viewModel.membersPane.errorText
                        textStyle: AppTheme.text.body
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                    OutlinedButton {
                        objectName: "members-pane-retry"
                        text: qsTrId("serverWorkspaceTryAgain")
                        onClicked: root.viewModel.membersPane.retry()
                    }
                }
                ListView {
                    id: paneRoster

                    objectName: "members-pane-roster"
                    anchors.fill: parent
                    visible: root.viewModel.membersPane.status === "ready"
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.viewModel.membersPane.list
                    reuseItems: true
                    PaneScope.tracks: true

                    delegate: MembersRosterEntry {
                        width: paneRoster.width
                        dense: true
                        onOpened: (userId, item, atPointer, x, y) => root.viewModel.membersPane.openMember(userId, item, atPointer, x, y)
                    }
                }
            }
        }
    }
}
