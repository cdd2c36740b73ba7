import QtQuick
import Ravok.Design
import Ravok.Features.Chat

// A stored video on black: the player's picture fitted inside, or the line that it cannot be
// played here; the black title bar with the file's actions. Escape closes.
Rectangle {
    id: root

    required property VideoViewerModel player
    required property MediaViewerActions actions

    signal closed()

    objectName: "video-viewer"
    color: "black"
    focus: true
    Keys.onEscapePressed: root.closed()
    Component.onCompleted: {
        root.forceActiveFocus()
        root.player.open()
    }
    Component.onDestruction: root.player.close()

    MediaViewerBar {
        id: bar

        width: root.width
        title: root.actions.fileName
        actions: root.actions
        onClosed: root.closed()
    }
    VideoSurface {
        objectName: "video-viewer-surface"
        anchors.fill: parent
        anchors.topMargin: bar.height
        visible: !root.player.unplayable
        model: root.player
    }
    StyledText {
        objectName: "video-viewer-unplayable"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 48)
        visible: root.player.unplayable
        text: qsTrId("chatVideoUnplayable")
        color: Qt.rgba(1, 1, 1, 0.7)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
