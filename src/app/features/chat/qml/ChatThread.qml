pragma ComponentBehavior: Bound
import QtQuick
import Qt.labs.qmlmodels
import Ravok.Design
import Ravok.Features.Chat
import Ravok.Threads

// The thread of a direct or group conversation, laid out from the bottom (the newest message at
// the bottom, the encryption notice above the oldest) with reused delegates; the rows' contents
// come from the ThreadModel. Text can be selected across messages; each message is a hover bar
// with its verbs, and notice rows are neither.
Item {
    id: root

    required property ThreadModel viewModel
    property bool wide: width >= 720
    readonly property real sideInset: wide ? 24 : 12
    readonly property alias list: thread

    objectName: "chat-thread"

    Binding { target: root.viewModel; property: "language"; value: Qt.uiLanguage }
    MediaViewerHost { requests: root.viewModel.viewers }
    Binding { target: root.viewModel; property: "wide"; value: root.wide }
    Binding {
        target: root.viewModel
        property: "bubbleWidth"
        value: root.wide ? 560 : Math.round((root.width - 2 * root.sideInset) * 0.78)
    }

    // The gap above a row, and the day label above the first row of a day.
    component DayHeader: Column {
        id: header

        required property bool dayBreak
        required property string dayLabel
        required property int topGap

        Item { width: 1; height: header.topGap }
        // Built only above a day's first row (see MessageBubble on texts never filled).
        Repeater {
            model: header.dayBreak ? 1 : 0
            delegate: StyledText {
                objectName: "day-label"
                width: header.width
                topPadding: 16
                bottomPadding: 16
                text: header.dayLabel
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // The encryption notice above the oldest message.
    component EncryptionRow: Item {
        width: ListView.view.width
        height: signalBubble.height

        ThreadSignalBubble {
            id: signalBubble

            x: root.sideInset
            width: parent.width - 2 * root.sideInset
            kind: ThreadRules.DirectOrGroup
        }
    }

    component NoticeRow: Item {
        id: notice

        required property bool dayBreak
        required property string dayLabel
        required property int topGap
        required property string noticeLine

        width: ListView.view.width
        height: noticeColumn.height

        Column {
            id: noticeColumn

            x: root.sideInset
            width: notice.width - 2 * root.sideInset

            DayHeader {
                width: parent.width
                dayBreak: notice.dayBreak
                dayLabel: notice.dayLabel
                topGap: notice.topGap
            }
            SystemMessageRow {
                width: parent.width
                line: notice.noticeLine
            }
        }
    }

    // A message: its bubble in the hover bar with its verbs, its menu on a secondary click.
    component MessageRow: Item {
        id: row

        required property int index
        required property string text
        required property bool mine
        required property string body
        required property string senderId
        required property string senderName
        required property string avatarName
        required property bool showSender
        required property bool namePending
        required property bool dayBreak
        required property string dayLabel
        required property int topGap
        required property string deletedWords
        required property bool forwarded
        required property string stamp
        required property string deliveryIcon
        required property string deliveryLabel
        required property string deliveryTone
        required property bool failed
        required property string failedLine
        required property bool canRetry
        required property var radii
        required property bool quoted
        required property string quoteAuthorId
        required property string quoteAuthor
        required property bool quoteByMe
        required property string quoteLine
        required property string quoteIcon
        required property real textWidth
        required property bool stampFits
        required property real bottomPadding
        required property bool hasReactions

        width: ListView.view.width
        height: column.height

        Column {
            id: column

            x: root.sideInset
            width: row.width - 2 * root.sideInset

            DayHeader {
                width: parent.width
                dayBreak: row.dayBreak
                dayLabel: row.dayLabel
                topGap: row.topGap
            }
            MessageHoverBar {
                id: hover

                width: parent.width
                height: bubble.height
                hoverable: root.wide
                mine: row.mine
                actions: shown ? root.viewModel.actionsFor(row.index) : null
                onMore: (context) => ThreadKit.showMessageMenu(context, root.viewModel.actionsFor(row.index),
                                                               undefined, threadArea.selection, row.index)

                // A secondary click on the message opens its menu at the pointer.
                ContextMenuRegion {
                    id: region

                    width: hover.width
                    height: bubble.height
                    handler: (at) => ThreadKit.showMessageMenu(region, root.viewModel.actionsFor(row.index), at,
                                                               threadArea.selection, row.index)

                    MessageBubble {
                        id: bubble

                        width: hover.width
                        thread: root.viewModel
                        row: row.index
                        area: threadArea
                        mine: row.mine
                        body: row.body
                        text: row.text
                        senderId: row.senderId
                        senderName: row.senderName
                        avatarName: row.avatarName
                        showSender: row.showSender
                        namePending: row.namePending
                        forwarded: row.forwarded
                        stamp: row.stamp
                        deliveryIcon: row.deliveryIcon
                        deliveryLabel: row.deliveryLabel
                        deliveryTone: row.deliveryTone
                        failed: row.failed
                        failedLine: row.failedLine
                        canRetry: row.canRetry
                        radii: row.radii
                        quoted: row.quoted
                        quoteAuthorId: row.quoteAuthorId
                        quoteAuthor: row.quoteAuthor
                        quoteByMe: row.quoteByMe
                        quoteLine: row.quoteLine
                        quoteIcon: row.quoteIcon
                        textWidth: row.textWidth
                        stampFits: row.stampFits
                        bottomPadding: row.bottomPadding
                        deletedWords: row.deletedWords
                        hasReactions: row.hasReactions
                        maxWidth: root.viewModel.bubbleWidth
                        wide: root.wide
                    }
                }
            }
        }
    }

    ThreadSelectionArea {
        id: threadArea

        anchors.fill: parent
        list: thread
        desktop: root.wide

        ListView {
            id: thread

            objectName: "chat-thread-list"
            anchors.fill: parent
            model: root.viewModel
            verticalLayoutDirection: ListView.BottomToTop
            topMargin: 16
            bottomMargin: 16
            reuseItems: true
            cacheBuffer: 600
            boundsBehavior: Flickable.StopAtBounds

            // One delegate per layout, so that a reused row keeps what it built and only rebinds.
            delegate: DelegateChooser {
                role: "layout"

                DelegateChoice { roleValue: "encryption"; EncryptionRow {} }
                DelegateChoice { roleValue: "notice"; NoticeRow {} }
                DelegateChoice { roleValue: "text"; MessageRow {} }
                DelegateChoice { roleValue: "unreadable"; MessageRow {} }
                DelegateChoice { roleValue: "deleted"; MessageRow {} }
                DelegateChoice { roleValue: "attachment"; MessageRow {} }
            }
        }
    }
}
