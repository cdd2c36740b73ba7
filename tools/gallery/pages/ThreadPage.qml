pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Gallery

// A sample thread with every piece of the thread kit: the room's signal bubble, faces and names,
// link text (a web link, a "www." link, an app link, markup typed as text), reaction chips, the
// time with "(edited)", a deleted message, one lit by a jump, one under the mouse with its hover
// strip; and the room marks: header glyphs, live badge, camera mark and speaking bars.
Item {
    id: page

    width: parent ? parent.width : 1000
    height: 680

    Column {
        x: 24
        width: 240
        spacing: 12

        PageTitle { text: "ROOM MARKS" }
        Row {
            spacing: 10

            RoomHeaderGlyph { kind: ThreadRules.Community; bots: ["Echo"]; hasBots: true }
            RoomHeaderGlyph { kind: ThreadRules.Secret }
            RoomHeaderGlyph { kind: ThreadRules.DirectOrGroup }
        }
        Row {
            spacing: 10

            LiveBadge {}
            CameraMark { anchors.verticalCenter: parent.verticalCenter }
            SpeakingBars { anchors.verticalCenter: parent.verticalCenter }
        }
        ThreadSignalBubble { width: 240; kind: ThreadRules.Secret }
    }
    Column {
        x: 290
        width: page.width - 290 - 24

        PageTitle { text: "THREAD" }
        ThreadSignalBubble { width: parent.width; kind: ThreadRules.Community }
        ThreadSelectionArea {
            id: threadArea

            width: parent.width
            height: 540
            list: thread

            ListView {
                id: thread

                anchors.fill: parent
                model: GalleryThread.messages
                verticalLayoutDirection: ListView.BottomToTop
                interactive: false

                delegate: MessageHoverBar {
                    id: message

                    required property int index
                    required property string text
                    required property string sender
                    required property string name
                    required property var time
                    required mine
                    required property bool edited
                    required property bool deleted

                    width: ListView.view.width
                    height: body.height + 16
                    lit: index === 3
                    actions: shown ? GalleryThread.actionsFor(index) : null
                    onMore: (context) => ThreadKit.showMessageMenu(context, GalleryThread.actionsFor(index), undefined,
                                                                   threadArea.selection, index)

                    Row {
                        id: body

                        x: 12
                        y: 8
                        spacing: 12

                        UserAvatar { userId: message.sender; name: message.name; size: 36 }
                        Column {
                            width: message.width - 12 - 36 - 12 - 24
                            spacing: 4

                            Row {
                                spacing: 8

                                StyledText {
                                    text: message.name
                                    textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                                }
                                MessageTime {
                                    time: message.time
                                    suffix: message.edited ? "(edited)" : ""
                                    anchors.baseline: parent.children[0].baseline
                                }
                            }
                            LinkText {
                                width: parent.width
                                visible: !message.deleted
                                text: message.text
                                area: threadArea
                                row: message.index
                            }
                            StyledText {
                                visible: message.deleted
                                text: "This message was deleted."
                                color: AppTheme.colors.inkFaint
                                font.italic: true
                            }
                            ReactionChips {
                                width: parent.width
                                model: GalleryThread.chipsFor(message.index)
                            }
                        }
                    }
                }
            }
        }
    }
}
