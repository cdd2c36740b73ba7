import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Threads

// A person's picture over the whole window (above a profile dialog too), from the bytes the
// avatar already shows: fitted inside the window without cropping, zoomable up to 8 times (wheel
// or pinch) and panned while zoomed, under the viewers' bar titled with the person's name. It
// fades in and out in 260 ms; the close button and Escape close it.
T.Popup {
    id: root

    property var bytes
    property string name
    // The picture's width over its height.
    property real aspect: 1

    objectName: "avatar-viewer"
    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    Component.onCompleted: open()
    onOpened: body.forceActiveFocus()

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: AppTheme.reducedMotion ? 0 : 260
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1]
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: AppTheme.reducedMotion ? 0 : 260
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1]
        }
    }
    background: Rectangle {
        color: AppTheme.colors.canvas
    }

    PhotoGesture {
        id: gesture

        shortSide: Math.min(root.width, root.height)
    }
    FocusScope {
        id: body

        anchors.fill: parent
        anchors.topMargin: bar.height
        focus: true
        Keys.onEscapePressed: root.close()

        readonly property real fitWidth: Math.min(width, height * root.aspect)
        readonly property real fitHeight: fitWidth / Math.max(0.01, root.aspect)

        PictureFill {
            objectName: "avatar-viewer-picture"
            width: body.fitWidth
            height: body.fitHeight
            x: (body.width - width) / 2 + gesture.offset.x + gesture.pan.x
            y: (body.height - height) / 2 + gesture.offset.y + gesture.pan.y
            scale: gesture.scale
            bytes: root.bytes
            Accessible.role: Accessible.Graphic
            Accessible.name: root.name
        }
        WheelHandler {
            onWheel: (event) => gesture.zoomBy(event.angleDelta.y > 0 ? 1.25 : 0.8)
        }
        PinchHandler {
            property real last: 1

            target: null
            onActiveChanged: last = 1
            onActiveScaleChanged: {
                gesture.zoomBy(activeScale / last)
                last = activeScale
            }
        }
        // Pans while zoomed in; the picture is never pulled away.
        DragHandler {
            id: pan

            property point last

            target: null
            onActiveChanged: {
                if (active) {
                    last = centroid.position
                    gesture.start(1, false)
                } else {
                    gesture.end(0)
                }
            }
            onCentroidChanged: {
                if (!active) return
                gesture.move(1, centroid.position.x - last.x, centroid.position.y - last.y)
                last = centroid.position
            }
        }
    }
    MediaViewerBar {
        id: bar

        width: root.width
        title: root.name
        black: false
        closeKey: "avatar-viewer-close"
        closeGlyph: "close"
        closeLabel: qsTrId("formClose")
        onClosed: root.close()
    }
}
