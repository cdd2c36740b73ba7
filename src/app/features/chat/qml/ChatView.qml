pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Ravok.Design
import Ravok.Features.Chat
import Ravok.Threads

// The body of one conversation: the thread (skeleton rows before it is ready, a line while it is
// empty, the notice of messages older than this device), the jump to the newest message, and the
// composer, or instead of it the line of a deleted peer or the blocked banner. Files dropped on it
// open the media preview.
Item {
    id: root

    required property ChatViewModel viewModel
    readonly property bool wide: root.viewModel.wide
    readonly property real sideInset: wide ? 24 : 12
    property Flickable threadList: null

    objectName: "chat-view"

    // Pastes reach only the chat on screen.
    Binding {
        target: root.viewModel
        property: "onScreen"
        value: root.visible
    }

    DesktopDropTarget {
        anchors.fill: parent
        onFilesDropped: (urls) => root.viewModel.dropUrls(urls)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StyledText {
            objectName: "chat-predates-device"
            Layout.fillWidth: true
            Layout.margins: 12
            visible: root.viewModel.predatesDevice
            text: qsTrId("chatPredatesDevice")
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Item {
            id: threadArea

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            SkeletonRows {
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                visible: !root.viewModel.ready || !root.viewModel.hydrated
                count: root.wide ? 6 : 3
                delay: 250
            }

            StyledText {
                objectName: "chat-no-messages"
                anchors.centerIn: parent
                visible: root.viewModel.ready && root.viewModel.hydrated && root.viewModel.empty
                text: qsTrId("chatNoMessages")
                textStyle: AppTheme.text.body
                font.pixelSize: root.wide ? 14 : 15
                color: AppTheme.colors.inkSoft
            }

            // Zero or one thread: it exists only once its model does and there is something to show.
            Repeater {
                model: root.viewModel.thread !== null && root.viewModel.ready && root.viewModel.hydrated
                       && !root.viewModel.empty ? 1 : 0
                delegate: threadComponent
            }

            Component {
                id: threadComponent

                ChatThread {
                    id: chatThread

                    width: threadArea.width
                    height: threadArea.height
                    viewModel: root.viewModel.thread
                    wide: root.wide
                    // The typed property lets go of the list by itself when the thread goes; a
                    // handler at destruction could run once the view's own scope is gone.
                    Component.onCompleted: root.threadList = chatThread.list

                    Connections {
                        target: chatThread.list
                        function onContentYChanged() { root.reportScroll(chatThread.list) }
                        function onContentHeightChanged() { root.reportScroll(chatThread.list) }
                    }
                }
            }

            IconButton {
                objectName: "jump-to-latest"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: root.wide ? 24 : 12
                anchors.bottomMargin: 12
                visible: root.viewModel.showJump
                glyph: "arrow_downward"
                label: qsTrId("chatJumpToLatest")
                onClicked: root.jumpToLatest()
            }
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: composerSlot.implicitHeight + 8 + (root.wide ? 20 : 8)

            StyledText {
                objectName: "chat-deleted-account"
                anchors.fill: parent
                anchors.leftMargin: root.wide ? 24 : 12
                anchors.rightMargin: root.wide ? 24 : 12
                anchors.topMargin: 16
                anchors.bottomMargin: root.wide ? 24 : 16
                visible: root.viewModel.peerDeleted
                text: qsTrId("chatDeletedAccount")
                textStyle: AppTheme.text.body
                color: AppTheme.colors.inkSoft
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            // The people screens' banner, with its Unblock; the plain line without one.
            Loader {
                id: banner

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.viewModel.peerDeleted && root.viewModel.peerBlocked && root.viewModel.banner !== null
                Component.onCompleted: banner.follow()

                function follow() {
                    if (root.viewModel.banner)
                        banner.setSource(root.viewModel.bannerView, { viewModel: root.viewModel.banner })
                }

                Connections {
                    target: root.viewModel

                    function onBannerChanged() { banner.follow() }
                }
            }
            StyledText {
                objectName: "chat-blocked-banner"
                anchors.fill: parent
                anchors.margins: 16
                visible: !root.viewModel.peerDeleted && root.viewModel.peerBlocked && root.viewModel.banner === null
                text: qsTrId("chatBlockedBanner")
                textStyle: AppTheme.text.body
                color: AppTheme.colors.inkSoft
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Item {
                id: composerSlot

                implicitHeight: root.viewModel.peerDeleted ? 56 : composer.implicitHeight
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: root.sideInset
                anchors.rightMargin: root.sideInset
                anchors.topMargin: 8

                DesignComposer {
                    id: composer

                    objectName: "chat-composer"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    visible: !root.viewModel.peerDeleted && !root.viewModel.peerBlocked
                    viewModel: root.viewModel.composer
                }
            }
        }
    }

    function reportScroll(list: Flickable) {
        const newest = list.originY + list.contentHeight + list.bottomMargin - list.height
        root.viewModel.scrolled(Math.max(0, newest - list.contentY))
    }

    function jumpToLatest() {
        const list = root.threadList
        if (!list)
            return
        jump.target = list
        jump.to = list.originY + list.contentHeight + list.bottomMargin - list.height
        jump.start()
    }

    NumberAnimation {
        id: jump

        property: "contentY"
        duration: 260
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.2, 0.0, 0.2, 1.0, 1.0, 1.0]
    }
}
