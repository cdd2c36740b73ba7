import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// One tile of the corner stack: a share fitted whole or a camera covering the tile on black, the
// person's avatar (the user's own too) while a face has no picture, or the camera's refusal line.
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

    // A share is fitted whole, letterboxed on black.
    ShareVideo {
        anchors.fill: parent
        visible: root.tile.screen && root.tile.hasVideo && root.tile.refusal.length === 0
        video: root.tile.screen ? root.tile.video : undefined
        hasVideo: root.tile.screen && root.tile.hasVideo
        aspect: root.tile.aspect ?? 0
    }
    // A camera covers the tile, biased to the top.
    Loader {
        anchors.fill: parent
        active: !root.tile.screen && root.tile.hasVideo && root.tile.refusal.length === 0
        Component.onCompleted: setSource("CornerCameraView.qml", {
            "video": Qt.binding(() => root.tile.video),
            "mirrored": Qt.binding(() => root.tile.mirrored)
        })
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
    UserNameModel {
        id: person

        services: FaceServices
        userId: root.tile.userId
        fallback: root.tile.name
    }
    // A face without a picture: the person's avatar, the user's own included.
    UserAvatar {
        objectName: "call-corner-tile-avatar"
        anchors.centerIn: parent
        visible: root.tile.refusal.length === 0 && !root.tile.screen && !root.tile.hasVideo
        userId: root.tile.userId
        name: person.name
        size: 32
    }
    // The own share before its picture comes.
    Icon {
        anchors.centerIn: parent
        visible: root.tile.refusal.length === 0 && !root.tile.hasVideo && root.tile.screen && root.tile.self
        name: "screen_share_outlined"
        size: 24
        color: Qt.rgba(1, 1, 1, 0.7)
    }
    TapHandler {
        enabled: root.tile.tappable
        onTapped: root.tapped()
    }
}
