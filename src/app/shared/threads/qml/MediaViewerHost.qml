import QtQuick
import Ravok.Threads

// Opens the photo and video viewers of a thread's tiles over the whole window, above the page and
// its overlays, and lets each go when it closes. The viewers' actions and players come with the
// thread's request and go with the viewer.
Item {
    id: root

    required property MediaViewerRequests requests

    Connections {
        target: root.requests

        function onViewPhoto(actions: MediaViewerActions, aspectRatio: real, heroTag: string) {
            photoPage.createObject(root.Window.contentItem,
                                   { actions: actions, aspectRatio: aspectRatio, heroTag: heroTag })
        }
        function onViewVideo(actions: MediaViewerActions, player: VideoViewerModel) {
            videoPage.createObject(root.Window.contentItem, { actions: actions, player: player })
        }
    }
    Component {
        id: photoPage

        PhotoViewerPage {
            anchors.fill: parent
            z: 1000
            onClosed: destroy()
        }
    }
    Component {
        id: videoPage

        VideoViewerPage {
            anchors.fill: parent
            z: 1000
            onClosed: destroy()
        }
    }
}
