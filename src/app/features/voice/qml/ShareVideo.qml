import QtQuick

// A share's picture on black: the video fitted whole inside the box, never mirrored; before the
// first frame a black area, in the share's shape when it is known. The video view is loaded only
// once there is a track (the engine's library, which brings it, is open by then).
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
    Loader {
        anchors.fill: parent
        active: root.hasVideo
        Component.onCompleted: setSource("ShareVideoView.qml", {
            "video": Qt.binding(() => root.video),
            "mirrored": Qt.binding(() => root.mirrored)
        })
    }
}
