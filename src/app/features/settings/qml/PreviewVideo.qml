import QtQuick
import Ravok.CallMedia

// The camera's picture, loaded only once there is a track (the engine's library, which brings the
// video view, is open by then): fitted in the box and mirrored.
VideoView {
    required property var picture

    objectName: "voice_video_preview_picture"
    trackRef: picture
    mirrored: true
}
