pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Threads
import Ravok.Features.Servers

// One message of a channel thread: the "used" line of a command's answer, the quoted message, the
// avatar gutter and the header of a group's first row, the forwarded label, the text with its
// mention chips (or the deleted or unreadable line), the attachment's tile, "(edited)", the pending
// spinner, the failed line and the reaction chips. A mention of the viewer tints the block; a
// pending row is drawn at 62 %. On wide layouts the pointer shows the row's verbs as a strip, and
// a secondary click opens its menu. The parts most rows have or lose often as the list reuses its
// rows (the header, the avatar, the quote, "(edited)", the chips) stay built and are hidden, so a
// reused row only rebinds them; the rare ones come from repeaters of zero or one, so a row holds
// no items for them. Under a user card host (`cards`), the avatar and name of a group's first row
// open the sender's card (a tap where it was tapped, a secondary click at the pointer), and so does
// a user's mention chip.
Item {
    id: message

    // The thread's model and this row's index in it (for the verbs, chips and tile), and the
    // thread's selection area. The rest are the list model's roles, set by the view.
    property ChannelThreadRows thread: null
    property int listIndex: -1
    property ThreadSelectionArea area: null
    // The nearest card host; null: neither the sender nor the chips open anything.
    property ServerUserCards cards: null
    required property string text
    required property var mentions
    required property bool hasAttachment
    required property bool hasReactions
    required property string quoteAuthorId
    required property bool quoteByMe

    required property string kind
    required property string key
    required property string senderId
    required property string senderName
    required property string nameColor
    required property bool isBot
    required property bool startsGroup
    required property bool mentionsMe
    required property bool lit
    required property var createdAt
    required property bool edited
    required property bool forwarded
    required property bool unreadable
    required property bool pending
    required property string failedLine
    required property bool retryable
    required property string usedLine
    required property bool hasQuote
    required property string quoteLine
    required property string quoteAuthor
    required property string deletedLine
    required property real rowOpacity
    property bool wide: true
    // The attachment is a stored message's (a secret channel's): drawn as a direct message's
    // bubble rather than a channel tile.
    required property bool bubble

    readonly property real inset: message.wide ? 24 : 16
    readonly property bool deleted: message.kind === "deleted"

    required property string quoteId

    signal retryRequested
    signal quoteTapped(string messageId)

    objectName: "channel-row-" + message.key
    implicitHeight: hover.height + (message.startsGroup ? 12 : 4) + (message.hasReactions ? chips.implicitHeight + 6 : 0)
    opacity: message.rowOpacity

    // The sender's card at (x, y) of `context`; a bot the members lack shows its stand-by record.
    function openSender(context, x, y) {
        if (message.cards === null)
            return
        const deletedBot = message.isBot && message.thread !== null && message.thread.deletedBotAt(message.listIndex)
        message.cards.openSender(message.senderId, message.isBot, deletedBot, context, x, y)
    }

    // Over the avatar and the name: a tap, a secondary click or the menu keys open the sender's card
    // (a long press stays the message's).
    component SenderDoor: ContextMenuRegion {
        id: door

        readonly property bool opens: message.cards !== null && message.startsGroup

        anchors.fill: parent
        opensOnLongPress: false
        handler: door.opens ? (at) => {
            const point = at === undefined ? Qt.point(door.width / 2, door.height / 2) : door.mapFromItem(null, at.x, at.y)
            message.openSender(door, point.x, point.y)
        } : undefined

        TapHandler {
            enabled: door.opens
            onTapped: (eventPoint) => message.openSender(door, eventPoint.position.x, eventPoint.position.y)
        }
        HoverHandler {
            enabled: door.opens
            cursorShape: Qt.PointingHandCursor
        }
    }

    function showMenu(context, at) {
        const actions = message.thread ? message.thread.actionsFor(message.listIndex) : null
        if (actions !== null)
        ThreadKit.showMessageMenu(context, actions, at, message.area ? message.area.selection : null, message.listIndex)
    }

    Rectangle {
        width: parent.width
        height: hover.height + (message.startsGroup ? 12 : 4)
        visible: message.mentionsMe || message.lit
        color: message.lit ? AppTheme.colors.accentSoft : Qt.rgba(AppTheme.colors.accentSoft.r, AppTheme.colors.accentSoft.g, AppTheme.colors.accentSoft.b, 0.45)
        Rectangle {
            visible: message.mentionsMe
            width: 2
            height: parent.height
            color: AppTheme.colors.accent
        }
    }

    MessageHoverBar {
        id: hover

        x: message.inset
        y: message.startsGroup ? 6 : 2
        width: message.width - 2 * message.inset
        height: block.implicitHeight
        hoverable: message.wide && message.kind === "message"
        lit: message.lit
        actions: shown && message.thread ? message.thread.actionsFor(message.listIndex) : null
        onMore: context => message.showMenu(context, undefined)

        ContextMenuRegion {
            id: region

            width: hover.width
            height: block.implicitHeight
            handler: at => message.showMenu(region, at)

            Column {
                id: block

                width: hover.width
                spacing: 2

                Repeater {
                    model: message.usedLine.length > 0 ? 1 : 0
                    delegate: StyledText {
                        objectName: "channel-used-line"
                        x: 42
                        width: block.width - 42
                        text: message.usedLine
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.inkFaint
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                ReplyQuote {
                    objectName: "channel-quote"
                    visible: message.hasQuote
                    x: 42
                    maxWidth: block.width - 42
                    authorId: message.quoteAuthorId
                    authorLabel: message.quoteAuthor
                    byMe: message.quoteByMe
                    line: message.quoteLine
                    onRevealed: message.quoteTapped(message.quoteId)
                }
                Row {
                    width: parent.width
                    spacing: 10

                    Item {
                        width: 32
                        height: message.startsGroup ? 32 : 1

                        UserAvatar {
                            visible: message.startsGroup
                            userId: message.startsGroup ? message.senderId : ""
                            name: message.startsGroup ? message.senderName : ""
                            size: 32
                        }
                        SenderDoor {
                            objectName: "channel-avatar-door"
                        }
                    }
                    Column {
                        width: parent.width - 42
                        spacing: 2

                        Row {
                            visible: message.startsGroup
                            spacing: 6

                            StyledText {
                                objectName: "channel-sender"
                                text: message.senderName
                                textStyle: AppTheme.text.atMedium(AppTheme.text.small)
                                color: message.nameColor.length > 0 ? message.nameColor : AppTheme.colors.ink
                                elide: Text.ElideRight
                                maximumLineCount: 1

                                SenderDoor {
                                    objectName: "channel-sender-door"
                                }
                            }
                            Repeater {
                                model: message.isBot ? 1 : 0
                                delegate: BotTag {
                                    anchors.verticalCenter: parent?.verticalCenter
                                }
                            }
                            MessageTime {
                                anchors.verticalCenter: parent.verticalCenter
                                time: message.createdAt
                                suffix: message.edited ? " " + qsTrId("chatEdited") : ""
                            }
                        }
                        Repeater {
                            model: message.forwarded && !message.deleted ? 1 : 0
                            delegate: Row {
                                objectName: "channel-forwarded"
                                spacing: 4

                                Icon {
                                    name: "forward"
                                    size: 14
                                    color: AppTheme.colors.inkFaint
                                }
                                StyledText {
                                    text: qsTrId("chatForwarded")
                                    textStyle: AppTheme.text.caption
                                    color: AppTheme.colors.inkFaint
                                }
                            }
                        }
                        Repeater {
                            model: message.deleted ? 1 : 0
                            delegate: Row {
                                objectName: "channel-deleted"
                                spacing: 6

                                Icon {
                                    name: "block"
                                    size: 16
                                    color: AppTheme.colors.inkSoft
                                }
                                StyledText {
                                    text: message.deletedLine
                                    textStyle: AppTheme.text.body
                                    color: AppTheme.colors.inkSoft
                                }
                            }
                        }
                        Repeater {
                            model: !message.deleted && message.unreadable ? 1 : 0
                            delegate: Row {
                                objectName: "channel-unreadable"
                                spacing: 6

                                Icon {
                                    name: "report"
                                    size: 16
                                    color: AppTheme.colors.danger
                                }
                                StyledText {
                                    text: qsTrId("chatUnreadableMessage")
                                    textStyle: AppTheme.text.body
                                    color: AppTheme.colors.danger
                                }
                            }
                        }
                        Repeater {
                            model: !message.deleted && !message.unreadable && message.hasAttachment && message.bubble ? 1 : 0
                            delegate: AttachmentBubble {
                                objectName: "channel-bubble"
                                width: implicitWidth
                                tile: message.thread.bubbleFor(message.listIndex)
                            }
                        }
                        Repeater {
                            model: !message.deleted && !message.unreadable && message.hasAttachment && !message.bubble ? 1 : 0
                            delegate: ChannelAttachmentTile {
                                tile: message.thread.tileFor(message.listIndex)
                                onMenuRequested: (context, at) => {
                                    const actions = message.thread.tileActionsFor(message.listIndex)
                                    if (actions !== null)
                                    ThreadKit.showMessageMenu(context, actions, at)
                                }
                            }
                        }
                        Row {
                            visible: !message.deleted && !message.unreadable && (!message.hasAttachment || message.text.length > 0)
                            width: parent.width
                            spacing: 6

                            LinkText {
                                id: textLine

                                objectName: "channel-text"
                                width: Math.min(implicitWidth, parent.width - 60)
                                visible: message.text.length > 0
                                text: message.text
                                mentions: message.mentions
                                textStyle: message.wide ? AppTheme.text.body : AppTheme.text.bodyLarge
                                area: message.area
                                row: message.listIndex
                                opensMembers: message.cards !== null
                                onMemberOpened: (userId, x, y) => message.cards.openFor(userId, textLine, true, x, y)
                            }
                            StyledText {
                                objectName: "channel-edited"
                                visible: !message.startsGroup && message.edited
                                text: qsTrId("chatEdited")
                                textStyle: AppTheme.text.caption
                                color: AppTheme.colors.inkFaint
                            }
                            Repeater {
                                model: message.pending ? 1 : 0
                                delegate: CircularProgress {
                                    objectName: "channel-pending"
                                    size: 12
                                    lineWidth: 2
                                }
                            }
                        }
                        Repeater {
                            model: message.failedLine.length > 0 ? 1 : 0
                            delegate: Row {
                                objectName: "channel-failed-line"
                                spacing: 6

                                Icon {
                                    name: "error"
                                    size: 14
                                    color: AppTheme.colors.danger
                                }
                                StyledText {
                                    text: message.failedLine
                                    textStyle: AppTheme.text.caption
                                    color: AppTheme.colors.danger
                                }
                            }
                        }
                    }
                }
            }
            TapHandler {
                enabled: message.failedLine.length > 0 && message.retryable
                onTapped: message.retryRequested()
            }
        }
    }
    // Rows without reactions hold the thread's idle chips.
    ReactionChips {
        id: chips

        x: message.inset + 42
        y: hover.y + hover.height + 2
        width: message.width - 2 * message.inset - 42
        visible: message.hasReactions
        model: message.thread.chipsFor(message.hasReactions ? message.listIndex : -1)
    }
}
