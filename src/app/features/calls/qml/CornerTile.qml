import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// One tile of the corner stack: a share or a camera on black, the person's face while a camera
// has no picture yet, or the camera's refusal line.
Rectangle {
    id: root

    required property var tile

    signal tapped()

    objectName: root.tile.key
    width: root.tile.size.width
    height: root.tile.size.height
    radius: 8
    color: "black"
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.16)
    clip: true
    Accessible.role: root.tile.tappable ? Accessible.Button : Accessible.Graphic
    Accessible.name: root.tile.label

    ShareVideo {
        anchors.fill: parent
        visible: root.tile.hasVideo && root.tile.refusal.length === 0
        video: root.tile.video
        hasVideo: root.tile.hasVideo
        aspect: root.tile.aspect ?? 0
        mirrored: root.tile.mirrored
    }
    StyledText {
        objectName: "call-corner-tile-refusal"
        anchors.fill: parent
        anchors.margins: 6
        visible: root.tile.refusal.length > 0
        text: root.tile.refusal
        textStyle: AppTheme.text.caption
        color: "white"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    UserAvatar {
        anchors.centerIn: parent
        visible: root.tile.refusal.length === 0 && !root.tile.screen && !root.tile.hasVideo && !root.tile.self
        userId: root.tile.userId
        name: root.tile.name
        size: 32
    }
    // The own camera before its picture comes.
    Icon {
        anchors.centerIn: parent
        visible: root.tile.refusal.length === 0 && !root.tile.hasVideo && root.tile.self
        name: root.tile.screen ? "screen_share_outlined" : "videocam"
        size: 24
        color: Qt.rgba(1, 1, 1, 0.7)
    }
    TapHandler {
        enabled: root.tile.tappable
        onTapped: root.tapped()
    }
}
