pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The friends not yet in the server, online first, with a search and one Send button each.
Column {
    id: root

    property SendToFriendsModel friends: null

    objectName: "invite-friends"
    spacing: 0

    SectionLabel {
        width: parent.width
        text: qsTrId("inviteSendToFriends")
        insets: [0, 16, 0, 6]
    }
    Item {
        width: parent.width
        height: 64
        visible: root.friends !== null && root.friends.loading

        CircularProgress {
            anchors.centerIn: parent
        }
    }
    StyledText {
        objectName: "invite-friends-line"
        width: parent.width
        topPadding: 8
        bottomPadding: 8
        visible: text !== ""
        text: root.friends === null || root.friends.loading ? ""
            : root.friends.failureLine !== "" ? root.friends.failureLine
            : root.friends.noneToOffer ? qsTrId("inviteNoFriends") : ""
        color: root.friends !== null && root.friends.failureLine !== "" ? AppTheme.colors.danger : AppTheme.colors.inkSoft
        textStyle: AppTheme.text.body
        wrapMode: Text.Wrap
    }
    Column {
        width: parent.width
        visible: root.friends !== null && !root.friends.loading && root.friends.failureLine === ""
                 && !root.friends.noneToOffer
        spacing: 8

        InputField {
            objectName: "invite-search"
            width: parent.width
            label: qsTrId("inviteSearchFriends")
            field.onTextEdited: if (root.friends) root.friends.search = text
        }
        StyledText {
            objectName: "invite-no-match"
            width: parent.width
            topPadding: 8
            bottomPadding: 8
            visible: root.friends !== null && root.friends.noMatch
            text: qsTrId("inviteNoMatch")
            color: AppTheme.colors.inkSoft
            textStyle: AppTheme.text.body
        }
        ListView {
            id: list

            width: parent.width
            height: Math.min(contentHeight, root.friends !== null && root.friends.inDialog ? 360 : 100000)
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: root.friends

            delegate: Item {
                id: row

                required property string userId
                required property string label
                required property string presenceWord
                required property int presenceDot
                required property int mark
                required property string key

                width: list.width
                height: 56

                UserAvatar {
                    id: face

                    anchors.verticalCenter: parent.verticalCenter
                    userId: row.userId
                    name: row.label
                    size: 40
                    dot: row.presenceDot
                }
                Column {
                    anchors.left: face.right
                    anchors.leftMargin: 12
                    anchors.right: send.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter

                    StyledText {
                        width: parent.width
                        text: row.label
                        textStyle: AppTheme.text.body
                        color: AppTheme.colors.ink
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    StyledText {
                        width: parent.width
                        text: row.presenceWord
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                    }
                }
                OutlinedButton {
                    id: send

                    objectName: row.key
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: row.mark === 0
                    text: row.mark === 2 ? qsTrId("inviteSent") : row.mark === 1 ? "" : qsTrId("inviteSend")
                    onClicked: root.friends.send(row.userId)

                    CircularProgress {
                        anchors.centerIn: parent
                        visible: row.mark === 1
                        width: 16
                        height: 16
                    }
                }
            }
        }
    }
}
