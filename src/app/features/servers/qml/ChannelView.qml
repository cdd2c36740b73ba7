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
    // The card host the sender and the chips of the rows open through.
    readonly property ServerUserCards cards: UserCardScope.opener

    objectName: "channel-view"

    MediaViewerHost { requests: root.viewModel.viewers }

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
        listIndex: rowItem.index
        wide: root.wide
        cards: root.cards
        onRetryRequested: root.viewModel.retryRow(rowItem.key)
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
    // A bot's answer for the viewer alone, in its bordered box.
    component PrivateItem: Item {
        id: privateItem

        required property var model
        required property int index
        // As the message rows say them, for finding the answer by its text.
        readonly property string text: privateItem.model.text
        readonly property string kind: "private"

        objectName: "channel-row-private-" + privateItem.index
        width: ListView.view.width
        implicitHeight: answerBox.implicitHeight + 12

        ChannelPrivateAnswer {
            id: answerBox

            x: root.wide ? 24 : 16
            y: 6
            width: parent.width - 2 * x
            botId: privateItem.model.senderId
            botName: privateItem.model.senderName
            nameColor: privateItem.model.nameColor.length > 0 ? privateItem.model.nameColor : AppTheme.colors.ink
            askerName: privateItem.model.askerName
            usedCommand: privateItem.model.usedCommand
            text: privateItem.model.plainText
            wide: root.wide
            onDismissed: root.viewModel.dismissPrivateAnswer(privateItem.index)
        }
    }
    component SystemItem: Item {
        id: systemItem

        required property var model

        width: ListView.view.width
        implicitHeight: systemLine.text.length > 0 ? systemLine.implicitHeight + 12 : 0

        // A system line with the robot mark before it, centred.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
            width: Math.min(implicitWidth, parent.width - 48)
            visible: systemLine.text.length > 0
            spacing: 6

            Icon { name: "smart_toy"; size: 16; color: AppTheme.colors.inkSoft; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                id: systemLine

                objectName: "channel-system-" + systemItem.model.key
                width: Math.min(implicitWidth, systemItem.width - 48 - 22)
                text: systemItem.model.systemLine
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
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

        ThreadSignalBubble {
            id: head

            width: parent.width
            kind: ThreadRules.Community
            bots: root.viewModel.roomBots
            hasBots: root.viewModel.serverHasBots
        }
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
            id: threadBox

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

                ThreadSignalBubble {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    kind: ThreadRules.Community
                    bots: root.viewModel.roomBots
                    hasBots: root.viewModel.serverHasBots
                }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTrId("chatNoMessages")
                    textStyle: AppTheme.text.body
                    font.pixelSize: 15
                    color: AppTheme.colors.inkSoft
                }
            }

            ThreadSelectionArea {
                id: threadArea

                anchors.fill: parent
                list: thread
                desktop: root.wide
                visible: root.viewModel.ready && !root.viewModel.messages.emptyChannel

                ListView {
                    id: thread

                    objectName: "channel-thread"
                    anchors.fill: parent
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
        }

        // The slash menu in a slot of its own: the menu sizes itself by its own model.
        Item {
            Layout.fillWidth: true
            visible: root.viewModel.slashMenuShown
            implicitHeight: visible ? slash.implicitHeight : 0

            SlashMenu {
                id: slash

                x: 16
                width: parent.width - 32
                model: root.viewModel.slashMenu
            }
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
                // The command form while one is open (a repeater of zero or one: its delegate is
                // made in this file's context wherever the view itself was made).
                Item {
                    id: form

                    anchors.left: parent.left
                    anchors.right: parent.right
                    implicitHeight: formRepeater.count > 0 ? formRepeater.itemAt(0).implicitHeight : 0

                    Repeater {
                        id: formRepeater

                        model: root.viewModel.commandForm !== null ? 1 : 0
                        delegate: CommandForm {
                            objectName: "command-form"
                            width: form.width
                            model: root.viewModel.shownForm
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
        root.viewModel.scrolledWhileMoving(Math.max(0, newest - thread.contentY), Math.max(0, newest - oldest))
    }
}
