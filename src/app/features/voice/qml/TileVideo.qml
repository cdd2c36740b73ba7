import QtQuick
import Ravok.CallMedia
import Ravok.Features.Voice

// A tile's video, loaded only once there is a track (the engine's library, which brings the video
// view, is open by then): a camera covers the tile, cut as CameraCrop cuts it and mirrored when
// asked; a share is shown whole, letterboxed on black.
Rectangle {
    id: root

    required property var video
    required property bool camera
    required property bool mirrored

    color: "black"

    CameraCrop {
        anchors.fill: parent
        visible: root.camera

        VideoView {
            objectName: "tile-camera"
            trackRef: root.camera ? root.video : undefined
            mirrored: root.mirrored
        }
    }
    VideoView {
        objectName: "tile-share"
        anchors.fill: parent
        visible: !root.camera
        trackRef: root.camera ? undefined : root.video
    }
}
