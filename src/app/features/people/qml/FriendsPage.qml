pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Ravok.Design
import Ravok.Features.People

// "/friends": the title bar with "Add friend", then placeholder rows until the friends are known,
// the empty state, or the requests and the friends. On compact windows a pull past the top
// refreshes, the empty state included.
Item {
    id: root

    required property FriendsPageViewModel viewModel
    readonly property bool pullable: root.viewModel.pullableAt(Window.width, Window.height)

    PaneHeader {
        id: header

        objectName: "friends-header"
        width: parent.width
        title: qsTrId("friendsTitle")

        HeaderAction {
            objectName: "friends-add"
            glyph: "person_add_outlined"
            tooltip: qsTrId("friendsAddFriend")
            onClicked: root.viewModel.openAddFriend()
        }
    }
    SkeletonRows {
        objectName: "friends-loading"
        y: header.height
        width: parent.width
        visible: root.viewModel.phase === 0
        count: 3
    }
    Flickable {
        id: emptyArea

        objectName: "friends-empty-area"
        y: header.height
        width: parent.width
        height: parent.height - y
        visible: root.viewModel.phase === 1
        contentHeight: height
        // Short content flicks only when asked to: the pull needs it.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: root.pullable ? Flickable.DragOverBounds : Flickable.StopAtBounds
        onDragEnded: if (root.pullable && contentY < -64) root.viewModel.refresh()

        Column {
            objectName: "friends-empty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            spacing: 8

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "people_outlined"
                size: 48
                color: AppTheme.colors.inkSoft
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("friendsEmptyTitle")
                textStyle: AppTheme.text.titleSoft
                wrapMode: Text.Wrap
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("friendsEmptyBody")
                textStyle: AppTheme.text.small
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 8
            }
            FilledButton {
                objectName: "friends-empty-add"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTrId("friendsAddAFriend")
                onClicked: root.viewModel.openAddFriend()
            }
        }
    }
    ListView {
        id: list

        objectName: "friends-list"
        y: header.height
        width: parent.width
        height: parent.height - y
        visible: root.viewModel.phase === 2
        clip: true
        model: root.viewModel.rows
        boundsBehavior: root.pullable ? Flickable.DragOverBounds : Flickable.StopAtBounds
        PaneScope.tracks: true
        onDragEnded: if (root.pullable && contentY < -64) root.viewModel.refresh()
        ScrollBar.vertical: ScrollBar {}

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: FriendRowsModel.RequestsHeader

                SectionLabel {
                    width: ListView.view.width
                    text: qsTrId("friendsRequests")
                }
            }
            DelegateChoice {
                roleValue: FriendRowsModel.FriendsHeader

                Column {
                    width: ListView.view.width
                    bottomPadding: 8

                    SectionLabel {
                        width: parent.width
                        text: qsTrId("friendsTitle")
                    }
                    SegmentedControl {
                        objectName: "friends-filter"
                        x: 16
                        selected: root.viewModel.onlineOnly
                        options: [
                            { value: false, label: qsTrId("friendsAll"), key: "friends-filter-all" },
                            { value: true, label: qsTrId("friendsOnline"), key: "friends-filter-online" }
                        ]
                        onPicked: (value) => root.viewModel.showOnline(value)
                    }
                }
            }
            DelegateChoice {
                roleValue: FriendRowsModel.Incoming

                DesignRow {
                    id: incoming

                    required property string userId
                    required property string username
                    required property bool pending

                    objectName: "friend-request-in-" + userId
                    width: ListView.view.width
                    title: incomingPerson.name
                    subtitle: incomingPerson.handleLine
                    leading: UserAvatar {
                        userId: incoming.userId
                        name: incomingPerson.name
                        size: 40
                    }
                    trailing: Row {
                        spacing: 4

                        TextButton {
                            objectName: "friend-decline-" + incoming.userId
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: !incoming.pending
                            text: qsTrId("friendsDecline")
                            onClicked: root.viewModel.decline(incoming.userId)
                        }
                        FilledButton {
                            objectName: "friend-accept-" + incoming.userId
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: !incoming.pending
                            text: incoming.pending ? "" : qsTrId("friendsAccept")
                            onClicked: root.viewModel.accept(incoming.userId)

                            CircularProgress {
                                anchors.centerIn: parent
                                size: 18
                                lineWidth: 2
                                visible: incoming.pending
                            }
                        }
                    }

                    UserIdentityModel {
                        id: incomingPerson

                        services: FaceServices
                        userId: incoming.userId
                        username: incoming.username
                    }
                }
            }
            DelegateChoice {
                roleValue: FriendRowsModel.Outgoing

                DesignRow {
                    id: outgoing

                    required property string userId
                    required property string username
                    required property bool pending

                    objectName: "friend-request-out-" + userId
                    width: ListView.view.width
                    title: outgoingPerson.name
                    subtitle: outgoingPerson.handleLine.length > 0 ? outgoingPerson.handleLine : qsTrId("friendsPendingSentByYou")
                    detail: outgoingPerson.handleLine.length > 0 ? qsTrId("friendsPendingSentByYou") : ""
                    leading: UserAvatar {
                        userId: outgoing.userId
                        name: outgoingPerson.name
                        size: 40
                    }
                    trailing: TextButton {
                        objectName: "friend-cancel-" + outgoing.userId
                        enabled: !outgoing.pending
                        text: qsTrId("friendsCancel")
                        onClicked: root.viewModel.cancel(outgoing.userId)
                    }

                    UserIdentityModel {
                        id: outgoingPerson

                        services: FaceServices
                        userId: outgoing.userId
                        username: outgoing.username
                    }
                }
            }
            DelegateChoice {
                roleValue: FriendRowsModel.FriendRow

                DesignRow {
                    id: friend

                    required property string userId
                    required property string username
                    required property int presence
                    required property string word

                    objectName: "friend-row-" + userId
                    width: ListView.view.width
                    title: friendPerson.name
                    subtitle: friendPerson.handleLine.length > 0 ? friendPerson.handleLine : friend.word
                    detail: friendPerson.handleLine.length > 0 ? friend.word : ""
                    tappable: true
                    actions: root.viewModel.friendMenu(friend.userId, friendPerson.name)
                    leading: UserAvatar {
                        userId: friend.userId
                        name: friendPerson.name
                        size: 40
                        dot: friend.presence
                    }
                    onTapped: root.viewModel.openChat(friend.userId)

                    UserIdentityModel {
                        id: friendPerson

                        services: FaceServices
                        userId: friend.userId
                        username: friend.username
                    }
                }
            }
        }
    }
    CircularProgress {
        anchors.horizontalCenter: parent.horizontalCenter
        y: header.height + 12
        visible: root.viewModel.refreshing && root.pullable
    }
}
