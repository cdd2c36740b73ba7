pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Chat
import Ravok.Threads

// One stored message of the thread: text with links and its stamp tucked into the last line where
// it fits (the fit is measured in C++), the sender's name and face in groups, the reply quote,
// the forwarded mark, the failed line with its retry, the deleted and unreadable lines, an
// attachment tile, and the reaction chips below.
//
// Parts a message may lack (name, quote, delivery mark, failed line) are built only when it has
// them: in Qt 6.4 a Text that has never held a character keeps watching the viewport, so every
// scroll step would walk the whole row down to it.
Item {
    id: root

    required property ThreadModel thread
    required property int row
    property ThreadSelectionArea area: null
    property bool mine
    property string body: "text"
    property string text
    property string senderId
    property string senderName
    property string avatarName
    property bool showSender
    property bool namePending
    property bool forwarded
    property string stamp
    property string deliveryIcon
    property string deliveryLabel
    property string deliveryTone: "base"
    property bool failed
    property string failedLine
    property bool canRetry
    property var radii: [14, 14, 14, 14]
    property bool quoted
    property string quoteAuthorId
    property string quoteAuthor
    property bool quoteByMe
    property string quoteLine
    property string quoteIcon
    property real textWidth
    property bool stampFits: true
    property real bottomPadding
    property string deletedWords
    property bool hasReactions
    property real maxWidth: 560
    property bool wide: true
    readonly property bool gutter: !mine && senderId !== ""
    readonly property color fill: mine ? AppTheme.colors.bubbleMine : AppTheme.colors.bubbleTheirs
    readonly property color ink: mine ? AppTheme.colors.bubbleMineInk : AppTheme.colors.bubbleTheirsInk
    readonly property var bodyStyle: wide ? AppTheme.text.sized(AppTheme.text.body, 14, 19 / 14)
                                          : AppTheme.text.sized(AppTheme.text.body, 15, 20 / 15)

    // The sender's live name above the first bubble of a run, or a placeholder bar while names load.
    component NameSlot: Item {
        id: slot

        property string userId
        property string name

        implicitWidth: name !== "" ? label.implicitWidth : 92
        implicitHeight: 18

        UserName {
            id: label

            visible: slot.name !== ""
            userId: slot.userId
            fallback: slot.name
            textStyle: AppTheme.text.atMedium(AppTheme.text.sized(AppTheme.text.small, 13, 1.35))
            color: AppTheme.colors.accentInk
        }
        Rectangle {
            objectName: "sender_label_skeleton"
            visible: slot.name === ""
            anchors.verticalCenter: parent.verticalCenter
            width: 92
            height: 12
            radius: 8
            color: AppTheme.colors.inkFaint
            opacity: 0.18
        }
    }

    objectName: "message-bubble"
    implicitHeight: rowBox.height

    Row {
        id: rowBox

        // Placed by x rather than anchored: a reused row that turns from own to theirs moves back.
        x: root?.mine && parent ? parent.width - width : 0
        spacing: 0

        FaceGutter {
            visible: root.gutter
            userId: root.senderId
            name: root.avatarName
            showFace: root.showSender
        }
        Column {
            id: stack

            spacing: 4

            // One body at a time; a Repeater of zero or one keeps the others from being built.
            Repeater {
                model: root.body === "attachment" ? 0 : root.body === "deleted" ? 0 : 1
                delegate: textBody
            }
            Repeater {
                model: root.body === "deleted" ? 1 : 0
                delegate: deletedBody
            }
            Repeater {
                model: root.body === "attachment" ? 1 : 0
                delegate: attachmentBody
            }
            Repeater {
                model: root.hasReactions ? 1 : 0
                delegate: chips
            }
        }
    }

    Component {
        id: chips

        ReactionChips {
            x: root?.mine && parent ? parent.width - width : 0
            width: root.maxWidth - (root.gutter ? 42 : 0)
            model: root.thread.chipsFor(root.row)
        }
    }

    Component {
        id: textBody

        Item {
            x: root?.mine && parent ? parent.width - width : 0
            readonly property real inner: Math.max(column.implicitWidth, 0)

            implicitWidth: inner + 20
            implicitHeight: column.implicitHeight + 12

            BubbleShape {
                anchors.fill: parent
                radii: root.radii
                fill: root.fill
                border: root.failed ? AppTheme.colors.danger : "transparent"
                borderWidth: root.failed ? 1 : 0
            }
            Column {
                id: column

                x: 10
                y: 6
                spacing: 2

                Repeater {
                    model: !root.mine && root.showSender && (root.senderName !== "" || root.namePending) ? 1 : 0
                    delegate: NameSlot {
                        userId: root.senderId
                        name: root.senderName
                    }
                }
                Row {
                    objectName: "message-forwarded"
                    visible: root.forwarded
                    spacing: 4

                    Icon { name: "forward"; size: 14; color: AppTheme.colors.inkSoft }
                    StyledText {
                        text: qsTrId("chatForwarded")
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.inkSoft
                    }
                }
                Repeater {
                    model: root.quoted ? 1 : 0
                    delegate: ReplyQuote {
                        maxWidth: root.maxWidth - 20 - (root.gutter ? 42 : 0)
                        authorId: root.quoteAuthorId
                        authorLabel: root.quoteAuthor
                        byMe: root.quoteByMe
                        icon: root.quoteIcon
                        line: root.quoteLine
                        onRevealed: root.thread.reveal(root.row)
                    }
                }
                Row {
                    objectName: "message-unreadable"
                    visible: root.body === "unreadable"
                    spacing: 6

                    Icon { name: "warning_amber"; size: 16; color: AppTheme.colors.danger }
                    StyledText {
                        text: qsTrId("chatUnreadableMessage")
                        textStyle: root.bodyStyle
                        color: AppTheme.colors.danger
                    }
                }
                Item {
                    visible: root.body === "text"
                    width: root.failed ? Math.min(plain.implicitWidth, root.textWidth) : root.textWidth
                    height: (root.failed ? plain.implicitHeight : stamped.implicitHeight) + (root.failed ? 0 : root.bottomPadding)

                    LinkText {
                        id: stamped

                        visible: !root.failed
                        width: root.textWidth
                        text: root.text
                        textStyle: root.bodyStyle
                        color: root.ink
                        area: root.area
                        row: root.row
                    }
                    LinkText {
                        id: plain

                        visible: root.failed
                        width: root.textWidth
                        text: root.failed ? root.text : ""
                        textStyle: root.bodyStyle
                        color: root.ink
                        area: root.area
                        row: root.row
                    }
                    Row {
                        objectName: "message-stamp"
                        visible: !root.failed
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        spacing: 4

                        StyledText {
                            text: root.stamp
                            textStyle: AppTheme.text.micro
                            color: AppTheme.colors.inkFaint
                        }
                        Repeater {
                            model: root.mine ? 1 : 0
                            delegate: DeliveryMark {
                                name: root.deliveryIcon
                                label: root.deliveryLabel
                                tone: root.deliveryTone
                            }
                        }
                    }
                }
                Repeater {
                    model: root.failed ? 1 : 0
                    delegate: Row {
                        objectName: "message-failed"
                        anchors.right: parent?.right
                        spacing: 6

                        StyledText {
                            text: root.failedLine
                            textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
                            color: AppTheme.colors.danger
                        }
                        Icon { name: "error_outline"; size: 15; color: AppTheme.colors.danger }
                    }
                }
            }
            MouseArea {
                objectName: "message-retry"
                anchors.fill: parent
                enabled: root.failed && root.canRetry
                cursorShape: Qt.PointingHandCursor
                onClicked: root.thread.retry(root.row)
            }
        }
    }

    Component {
        id: deletedBody

        Item {
            x: root?.mine && parent ? parent.width - width : 0
            implicitWidth: column.implicitWidth + 20
            implicitHeight: column.implicitHeight + 12

            BubbleShape {
                anchors.fill: parent
                radii: root.radii
                fill: "transparent"
                border: AppTheme.colors.line
                borderWidth: 1
            }
            Column {
                id: column

                x: 10
                y: 6
                spacing: 2

                Repeater {
                    model: !root.mine && root.showSender && (root.senderName !== "" || root.namePending) ? 1 : 0
                    delegate: NameSlot {
                        userId: root.senderId
                        name: root.senderName
                    }
                }
                Row {
                    objectName: "message-deleted"
                    spacing: 6

                    Icon { name: "block"; size: 16; color: AppTheme.colors.inkSoft; anchors.bottom: parent.bottom }
                    StyledText {
                        text: root.deletedWords
                        textStyle: root.bodyStyle
                        color: AppTheme.colors.inkSoft
                    }
                    Item { width: 2; height: 1 }
                    StyledText {
                        objectName: "message-stamp"
                        anchors.bottom: parent.bottom
                        text: root.stamp
                        textStyle: AppTheme.text.micro
                        color: AppTheme.colors.inkSoft
                    }
                }
            }
        }
    }

    Component {
        id: attachmentBody

        Column {
            x: root?.mine && parent ? parent.width - width : 0
            spacing: 2

            Row {
                objectName: "message-forwarded"
                x: root?.mine && parent ? parent.width - width : 0
                visible: root.forwarded
                spacing: 4

                Icon { name: "forward"; size: 14; color: AppTheme.colors.inkSoft }
                StyledText { text: qsTrId("chatForwarded"); textStyle: AppTheme.text.caption; color: AppTheme.colors.inkSoft }
            }
            Repeater {
                model: root.quoted ? 1 : 0
                delegate: ReplyQuote {
                    x: root?.mine && parent ? parent.width - width : 0
                    authorId: root.quoteAuthorId
                    authorLabel: root.quoteAuthor
                    byMe: root.quoteByMe
                    icon: root.quoteIcon
                    line: root.quoteLine
                    onRevealed: root.thread.reveal(root.row)
                }
            }
            AttachmentBubble {
                tile: root.thread.tileFor(root.row)
                width: implicitWidth
                fill: root.fill
                ink: root.ink
                deliveryIcon: root.mine ? root.deliveryIcon : ""
                deliveryLabel: root.deliveryLabel
                deliveryTone: root.deliveryTone
            }
        }
    }
}
