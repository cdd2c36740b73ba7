import QtQuick
import Ravok.CallMedia
import Ravok.Features.Voice

// A face tile's camera (loaded once there is a track: the engine's library, which brings the video
// view, is open by then): the picture covers the tile, cut more below than above as the voice
// tiles cut it, so that a face stays in view; mirrored when asked.
CameraCrop {
    id: root

    required property var video
    required property bool mirrored

    VideoView {
        objectName: "call-corner-tile-camera"
        trackRef: root.video
        mirrored: root.mirrored
    }
}
