pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt.labs.qmlmodels
import Ravok.Design
import Ravok.Bots
import Ravok.Threads
import Ravok.Features.Servers

// The body of a text channel: the thread (skeleton rows while it loads, the failure block, the
// empty channel, or the reversed message list), the slash menu, the mention picker, and at the
// bottom the composer or, while a command is being filled in, the command form.
Item {
    id: root

    required property ChannelViewModel viewModel
    readonly property bool wide: root.viewModel.wide

    objectName: "channel-view"

    Binding {
        target: root.viewModel
        property: "language"
        value: Qt.uiLanguage
    }
    Binding {
        target: root.viewModel
        property: "availableHeight"
        value: root.height
    }

    component RowItem: ChannelMessageRow {
        id: rowItem

        required property var model

        width: ListView.view.width
        kind: rowItem.model.kind
        key: rowItem.model.key
        senderId: rowItem.model.senderId
        senderName: rowItem.model.senderName
        nameColor: rowItem.model.nameColor
        isBot: rowItem.model.isBot
        startsGroup: rowItem.model.startsGroup
        mentionsMe: rowItem.model.mentionsMe
        lit: rowItem.model.lit
        plainText: rowItem.model.plainText
        createdAt: rowItem.model.createdAt
        edited: rowItem.model.edited
        forwarded: rowItem.model.forwarded
        unreadable: rowItem.model.unreadable
        pending: rowItem.model.pending
        failedLine: rowItem.model.failedLine
        retryable: rowItem.model.retryable
        usedLine: rowItem.model.usedLine
        hasQuote: rowItem.model.hasQuote
        quoteLine: rowItem.model.quoteLine
        quoteAuthor: rowItem.model.quoteAuthor
        quoteId: rowItem.model.quoteId
        deletedLine: rowItem.model.deletedLine
        rowOpacity: rowItem.model.rowOpacity
        wide: root.wide
        onRetryRequested: root.viewModel.retryRow(rowItem.model.key)
        onQuoteTapped: (messageId) => root.viewModel.revealQuoted(messageId)
    }
    component AskerItem: Item {
        id: askerItem

        required property var model

        width: ListView.view.width
        implicitHeight: askerRow.implicitHeight

        AskerLineRow {
            id: askerRow

            objectName: "asker-line-" + askerItem.model.key
            width: parent.width
            clientCmdId: askerItem.model.key
            botName: askerItem.model.askerBot
            command: askerItem.model.askerCommand
            lineState: askerItem.model.askerState
            wide: root.wide
            onDismissed: root.viewModel.dismissAskerLine(askerItem.model.key)
        }
    }
    // A bot's private answer: the asker's own row of it inside the box that says only they see it.
    component PrivateItem: Item {
        id: privateItem

        required property var model
        required property int index

        width: ListView.view.width
        implicitHeight: privateBox.implicitHeight + 8

        ChannelPrivateAnswer {
            id: privateBox

            x: root.wide ? 24 : 16
            y: 4
            width: parent.width - 2 * x
            wide: root.wide
            onDismissed: root.viewModel.dismissPrivateAnswer(privateItem.index)

            RowItem {
                width: privateBox.width - 24
                model: privateItem.model
            }
        }
    }
    component SystemItem: Item {
        id: systemItem

        required property var model

        width: ListView.view.width
        implicitHeight: systemLine.text.length > 0 ? systemLine.implicitHeight + 12 : 0

        StyledText {
            id: systemLine

            objectName: "channel-system-" + systemItem.model.key
            y: 6
            width: parent.width
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: systemItem.model.systemLine
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
    }
    component LoadingItem: Item {
        width: ListView.view.width
        implicitHeight: 42

        CircularProgress { anchors.centerIn: parent; size: 18; lineWidth: 2 }
    }
    component HeadItem: Item {
        width: ListView.view.width
        implicitHeight: head.implicitHeight

        ThreadSignalBubble { id: head; width: parent.width }
    }

    // A revealed message is brought to the middle of the list and lit for 1,600 ms; a send from an
    // older slice brings the newest end back.
    Connections {
        target: root.viewModel

        function onRevealAt(listIndex: int, messageId: string) {
            thread.positionViewAtIndex(listIndex, ListView.Center)
            root.viewModel.messages.litId = messageId
            unlight.restart()
            root.viewModel.revealFinished()
        }
        function onToNewestRequested() {
            thread.positionViewAtBeginning()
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

        Item {
            id: threadArea

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            SkeletonRows {
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                visible: root.viewModel.loading
                count: root.viewModel.skeletonRows
                delay: 250
            }

            Column {
                objectName: "channel-failure"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: root.viewModel.failed
                spacing: 12

                EmptyState {
                    width: parent.width
                    title: qsTrId("channelLoadFailed")
                    body: root.viewModel.failureLine
                }
                FilledButton {
                    objectName: "channel-try-again"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTrId("channelTryAgain")
                    onClicked: root.viewModel.tryAgain()
                }
            }

            Column {
                objectName: "channel-empty"
                anchors.centerIn: parent
                width: parent.width
                visible: root.viewModel.ready && root.viewModel.messages.emptyChannel
                spacing: 8

                ThreadSignalBubble { anchors.horizontalCenter: parent.horizontalCenter; width: parent.width }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTrId("chatNoMessages")
                    textStyle: AppTheme.text.body
                    font.pixelSize: 15
                    color: AppTheme.colors.inkSoft
                }
            }

            ListView {
                id: thread

                objectName: "channel-thread"
                anchors.fill: parent
                visible: root.viewModel.ready && !root.viewModel.messages.emptyChannel
                model: root.viewModel.messages
                verticalLayoutDirection: ListView.BottomToTop
                topMargin: 16
                bottomMargin: 16
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                Component.onCompleted: root.viewModel.setAttached(true)
                Component.onDestruction: root.viewModel.setAttached(false)
                onContentYChanged: root.reportScroll()

                delegate: DelegateChooser {
                    role: "kind"

                    DelegateChoice { roleValue: "asker"; AskerItem {} }
                    DelegateChoice { roleValue: "message"; RowItem {} }
                    DelegateChoice { roleValue: "deleted"; RowItem {} }
                    DelegateChoice { roleValue: "private"; PrivateItem {} }
                    DelegateChoice { roleValue: "system"; SystemItem {} }
                    DelegateChoice { roleValue: "loading"; LoadingItem {} }
                    DelegateChoice { roleValue: "head"; HeadItem {} }
                }
            }
        }

        SlashMenu {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: root.viewModel.slashMenuShown
            model: root.viewModel.slashMenu
        }

        ChannelMentionPicker {
            Layout.fillWidth: true
            visible: root.viewModel.mentionPickerShown
            model: root.viewModel.mentionPicker
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: bottom.implicitHeight + 8 + (root.wide ? 20 : 8)

            Item {
                id: bottom

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: root.wide ? 24 : 12
                anchors.rightMargin: root.wide ? 24 : 12
                anchors.topMargin: 8
                implicitHeight: root.viewModel.commandForm !== null ? form.implicitHeight : composer.implicitHeight

                Column {
                    id: composer

                    anchors.left: parent.left
                    anchors.right: parent.right
                    visible: root.viewModel.commandForm === null

                    // The reply or editing bar over the field; none while the composer is blocked.
                    EditingBar {
                        width: parent.width
                        visible: !root.viewModel.composerBlocked && root.viewModel.editing
                        onClose: root.viewModel.endEdit()
                    }
                    ReplyBar {
                        width: parent.width
                        visible: !root.viewModel.composerBlocked && !root.viewModel.editing && root.viewModel.replying
                        authorId: root.viewModel.replyAuthorId
                        authorLabel: root.viewModel.replyAuthor
                        byMe: root.viewModel.replyByMe
                        line: root.viewModel.replyLine
                        onClose: root.viewModel.cancelReply()
                    }
                    DesignComposer {
                        objectName: "channel-composer"
                        width: parent.width
                        viewModel: root.viewModel.composer
                    }
                }
                // The form made afresh for each command draft; a Repeater, since a Loader cannot
                // make this file's components once the view itself was made by another's.
                Item {
                    id: form

                    anchors.left: parent.left
                    anchors.right: parent.right
                    implicitHeight: childrenRect.height

                    Repeater {
                        model: root.viewModel.commandForm !== null ? [root.viewModel.commandForm] : []

                        delegate: Item {
                            id: formItem

                            required property CommandFormModel modelData

                            width: form.width
                            implicitHeight: commandForm.implicitHeight

                            CommandForm {
                                id: commandForm

                                objectName: "command-form"
                                width: parent.width
                                model: formItem.modelData
                            }
                        }
                    }
                }
            }
        }
    }

    function reportScroll() {
        // The list runs from the bottom: its newest end is at the largest content position.
        const newest = thread.originY + thread.contentHeight + thread.bottomMargin - thread.height
        const oldest = thread.originY - thread.topMargin
        root.viewModel.scrolled(Math.max(0, newest - thread.contentY), Math.max(0, newest - oldest))
    }
}
