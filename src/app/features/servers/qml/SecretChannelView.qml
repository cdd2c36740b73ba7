pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt.labs.qmlmodels
import Ravok.Design
import Ravok.Threads
import Ravok.Features.Servers

// The body of a secret channel: the failed-send notice and the note on history from before this
// device, the thread (placeholder rows until it is loaded, then the reversed list of the channel's
// rows under its head: the encryption bubble and the owner's line), the mention picker over the
// other readers, and the composer with its reply or editing bar.
Item {
    id: root

    required property SecretChannelViewModel viewModel
    readonly property bool wide: root.viewModel.wide
    // The nearest card host (the workspace's, or the route page's): the rows' senders and chips
    // open people's cards through it.
    readonly property ServerUserCards cards: UserCardScope.opener

    objectName: "secret-channel-view"

    MediaViewerHost { requests: root.viewModel.viewers }

    Binding {
        target: root.viewModel
        property: "language"
        value: Qt.uiLanguage
    }
    // Pastes reach only the channel on screen.
    Binding {
        target: root.viewModel
        property: "onScreen"
        value: root.visible
    }

    component RowItem: ChannelMessageRow {
        id: rowItem

        required property int index

        width: ListView.view.width
        thread: root.viewModel.messages
        area: threadArea
        cards: root.cards
        listIndex: rowItem.index
        wide: root.wide
        onRetryRequested: root.viewModel.retryRow(rowItem.key)
        onQuoteTapped: (messageId) => root.viewModel.revealQuoted(messageId)
    }
    component SystemItem: Item {
        id: systemItem

        required property var model

        width: ListView.view.width
        implicitHeight: systemLine.implicitHeight + 12

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
            spacing: 6

            Icon { name: "shield_outlined"; size: 16; color: AppTheme.colors.inkSoft; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                id: systemLine

                objectName: "secret-system-" + systemItem.model.key
                width: Math.min(implicitWidth, systemItem.width - 48 - 22)
                text: systemItem.model.systemLine
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
        }
    }
    component HeadItem: Column {
        width: ListView.view.width
        spacing: 4

        ThreadSignalBubble {
            width: parent.width
            kind: ThreadRules.Secret
        }
        Item {
            width: parent.width
            height: ownerRow.implicitHeight + 12
            visible: root.viewModel.ownerLine.length > 0

            Row {
                id: ownerRow

                objectName: "secret-owner-row"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6
                spacing: 6

                Icon { name: "shield_outlined"; size: 16; color: AppTheme.colors.inkSoft; anchors.verticalCenter: parent.verticalCenter }
                StyledText {
                    width: Math.min(implicitWidth, root.width - 48 - 22)
                    text: root.viewModel.ownerLine
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // A revealed message is brought to the middle of the list and lit for 1,600 ms.
    Connections {
        target: root.viewModel

        function onRevealAt(listIndex: int, messageId: string) {
            thread.positionViewAtIndex(listIndex, ListView.Center)
            root.viewModel.messages.litId = messageId
            unlight.restart()
        }
    }
    Timer {
        id: unlight

        interval: 1600
        onTriggered: root.viewModel.messages.litId = ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NoticeBar {
            objectName: "secret-error"
            Layout.fillWidth: true
            visible: root.viewModel.errorLine.length > 0
            text: root.viewModel.errorLine
        }
        NoticeLine {
            objectName: "secret-predates-device"
            Layout.fillWidth: true
            visible: root.viewModel.predatesDevice
            text: qsTrId("chatPredatesDevice")
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            SkeletonRows {
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                visible: !root.viewModel.loaded
                count: root.viewModel.skeletonRows
                dense: root.wide
                delay: 250
            }

            ThreadSelectionArea {
                id: threadArea

                anchors.fill: parent
                list: thread
                desktop: root.wide
                visible: root.viewModel.loaded

                ListView {
                    id: thread

                    objectName: "secret-thread"
                    anchors.fill: parent
                    model: root.viewModel.messages
                    verticalLayoutDirection: ListView.BottomToTop
                    topMargin: 16
                    bottomMargin: 16
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: DelegateChooser {
                        role: "kind"

                        DelegateChoice { roleValue: "message"; RowItem {} }
                        DelegateChoice { roleValue: "deleted"; RowItem {} }
                        DelegateChoice { roleValue: "system"; SystemItem {} }
                        DelegateChoice { roleValue: "head"; HeadItem {} }
                    }
                }
            }
        }

        ChannelMentionPicker {
            Layout.fillWidth: true
            visible: root.viewModel.mentionPickerShown
            model: root.viewModel.mentionPicker
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: composer.implicitHeight + 8 + (root.wide ? 20 : 8)

            Column {
                id: composer

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: root.wide ? 24 : 12
                anchors.rightMargin: root.wide ? 24 : 12
                anchors.topMargin: 8

                EditingBar {
                    width: parent.width
                    visible: root.viewModel.editing
                    onClose: root.viewModel.endEdit()
                }
                ReplyBar {
                    width: parent.width
                    visible: !root.viewModel.editing && root.viewModel.replying
                    authorId: root.viewModel.replyAuthorId
                    authorLabel: root.viewModel.replyAuthor
                    byMe: root.viewModel.replyByMe
                    line: root.viewModel.replyLine
                    onClose: root.viewModel.cancelReply()
                }
                DesignComposer {
                    objectName: "secret-composer"
                    width: parent.width
                    viewModel: root.viewModel.composer
                }
            }
        }
    }
}
