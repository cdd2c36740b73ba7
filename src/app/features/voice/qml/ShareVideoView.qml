import QtQuick
import Ravok.CallMedia

// The video view of ShareVideo (loaded once the engine's library is open).
VideoView {
    required property var video

    objectName: "share-video"
    trackRef: video
}
