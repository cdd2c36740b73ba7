import QtQuick
import Ravok.Design
import Ravok.Features.People

// The cropper's viewport: the picture at cover size under the one transform of the model, which
// drags, wheel turns and pinches change; the circle inscribed in the square is what the photo
// shows, the square is what is cut. A spinner while decoding, a line when the picture cannot be
// opened.
Item {
    id: root

    required property AvatarCropperModel viewModel
    readonly property real side: Math.max(0, Math.min(width, height))

    onSideChanged: if (root.side > 0) root.viewModel.layout(root.side)
    Component.onCompleted: if (root.side > 0) root.viewModel.layout(root.side)

    CircularProgress {
        anchors.centerIn: parent
        visible: root.viewModel.phase === 0
    }
    StyledText {
        objectName: "avatar-crop-unopenable"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: root.viewModel.phase === 2
        horizontalAlignment: Text.AlignHCenter
        text: qsTrId("cropUnopenable")
        wrapMode: Text.Wrap
    }
    Item {
        id: viewport

        objectName: "avatar-crop-viewport"
        anchors.centerIn: parent
        width: root.side
        height: root.side
        visible: root.viewModel.phase === 1
        clip: true

        Image {
            objectName: "avatar-crop-picture"
            x: root.viewModel.tx
            y: root.viewModel.ty
            width: root.viewModel.coverWidth * root.viewModel.zoom
            height: root.viewModel.coverHeight * root.viewModel.zoom
            source: root.viewModel.picture
            asynchronous: true
            smooth: true
            mipmap: true
        }
        // Covers the corners outside the inscribed circle (Qt Quick clips only to rectangles).
        Rectangle {
            readonly property real band: root.side * 0.25

            anchors.centerIn: parent
            width: root.side + 2 * band
            height: width
            radius: width / 2
            color: "transparent"
            border.width: band
            border.color: Qt.rgba(AppTheme.colors.canvas.r, AppTheme.colors.canvas.g, AppTheme.colors.canvas.b, 0.82)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: AppTheme.colors.line
        }
        DragHandler {
            id: drag

            property point last: Qt.point(0, 0)

            target: null
            onActiveChanged: drag.last = Qt.point(0, 0)
            onTranslationChanged: {
                root.viewModel.pan(drag.translation.x - drag.last.x, drag.translation.y - drag.last.y)
                drag.last = Qt.point(drag.translation.x, drag.translation.y)
            }
        }
        PinchHandler {
            id: pinch

            property real last: 1

            target: null
            onActiveChanged: pinch.last = 1
            onActiveScaleChanged: {
                root.viewModel.zoomBy(pinch.activeScale / pinch.last, pinch.centroid.position.x,
                                      pinch.centroid.position.y)
                pinch.last = pinch.activeScale
            }
        }
        WheelHandler {
            target: null
            onWheel: (event) => root.viewModel.wheel(event.angleDelta.y, point.position.x, point.position.y)
        }
    }
}
