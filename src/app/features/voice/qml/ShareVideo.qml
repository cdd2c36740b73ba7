import QtQuick
import Ravok.CallMedia

// A share's picture on black: the video fitted whole inside the box, never mirrored; before the
// first frame a black area, in the share's shape when it is known.
Rectangle {
    id: root

    // A track reference (a calls::media::VideoTrackRef); empty while the video has not arrived.
    property var video
    property bool hasVideo: false
    // Width over height of the share's frames; 0 while no frame size is reported.
    property real aspect: 0
    property bool mirrored: false

    color: "black"

    Rectangle {
        objectName: "share-video-placeholder"
        visible: !root.hasVideo
        anchors.centerIn: parent
        width: root.aspect > 0 ? Math.min(parent.width, parent.height * root.aspect) : parent.width
        height: root.aspect > 0 ? width / root.aspect : parent.height
        color: "black"
    }
    VideoView {
        objectName: "share-video"
        anchors.fill: parent
        visible: root.hasVideo
        trackRef: root.hasVideo ? root.video : undefined
        mirrored: root.mirrored
    }
}
