import QtQuick
import Ravok.Design
import Ravok.Threads

// A stored photo full screen: fitted, zoomable up to 8 times (wheel or pinch), panned while zoomed;
// on touch screens a vertical drag pulls it away and the background fades, past 120 px or a fast
// downward fling it closes, else it springs back in 120 ms. The page fades in and out in 260 ms;
// with a known aspect ratio the photo flies in from its tile (the other `PhotoHero` of `heroTag`)
// meanwhile, its corners running from the tile's radius to 0, and flies back to where the tile is
// when the viewer closes (a tile gone by then: the photo fades out with the page). Escape closes.
// The picture is decoded through the bounded provider at the screen's size.
FocusScope {
    id: root

    required property MediaViewerActions actions
    property real aspectRatio: 0
    property string heroTag
    // The tile's box in this page and its corner radius, at the flight's start.
    property rect heroFrom: Qt.rect(0, 0, 0, 0)
    property real heroRadius: 0
    readonly property bool hero: aspectRatio > 0 && heroFrom.width > 0
    // The page's transition: 0 closed, 1 open.
    property real flight: 0
    property bool closing: false

    signal closed()

    // Takes the tile's box as the flight's far end, when there is a tile to fly to.
    function meetTile() {
        const box = root.aspectRatio > 0 ? heroEnd.partnerBox(root) : Qt.rect(0, 0, 0, 0)
        root.heroFrom = box
        root.heroRadius = heroEnd.partnerRadius()
        standIn.sourceItem = box.width > 0 ? heroEnd.partnerItem() : null
    }
    // Flies the photo back to its tile, or fades it out, then closes.
    function close() {
        if (root.closing) return
        root.closing = true
        opening.stop()
        root.meetTile()
        returning.start()
    }

    objectName: "photo-viewer"
    focus: true
    Keys.onEscapePressed: root.close()
    Component.onCompleted: {
        root.forceActiveFocus()
        root.meetTile()
        opening.start()
    }

    PhotoGesture {
        id: gesture

        shortSide: Math.min(root.width, root.height)
        onDismissed: root.close()
    }
    NumberAnimation {
        id: opening

        target: root
        property: "flight"
        to: 1
        duration: AppTheme.reducedMotion ? 0 : 260
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1]
        onFinished: standIn.sourceItem = null
    }
    SequentialAnimation {
        id: returning

        NumberAnimation {
            target: root
            property: "flight"
            to: 0
            duration: AppTheme.reducedMotion ? 0 : 260
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1]
        }
        ScriptAction {
            script: {
                standIn.sourceItem = null
                root.closed()
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: AppTheme.colors.canvas
        opacity: gesture.backdrop * root.flight
    }
    Item {
        id: stage

        anchors.fill: parent
        anchors.topMargin: bar.height

        // Where the photo rests: fitted inside the stage at its ratio.
        readonly property real fitWidth: root.aspectRatio > 0 ? Math.min(width, height * root.aspectRatio) : width
        readonly property real fitHeight: root.aspectRatio > 0 ? fitWidth / root.aspectRatio : height
        readonly property point origin: Qt.point(root.heroFrom.x - stage.x, root.heroFrom.y - stage.y)

        Item {
            id: frame

            readonly property real t: root.flight
            // Offsets and zoom shrink away on the flight back.
            readonly property real held: root.hero ? t : 1
            width: root.hero ? root.heroFrom.width + (stage.fitWidth - root.heroFrom.width) * t : stage.fitWidth
            height: root.hero ? root.heroFrom.height + (stage.fitHeight - root.heroFrom.height) * t : stage.fitHeight
            x: (root.hero ? stage.origin.x + ((stage.width - stage.fitWidth) / 2 - stage.origin.x) * t
                          : (stage.width - width) / 2) + (gesture.offset.x + gesture.pan.x) * held
            y: (root.hero ? stage.origin.y + ((stage.height - stage.fitHeight) / 2 - stage.origin.y) * t
                          : (stage.height - height) / 2) + (gesture.offset.y + gesture.pan.y) * held
            scale: 1 + (gesture.scale - 1) * held
            // Without a tile to fly from or to, the photo fades with the page.
            opacity: root.hero ? 1 : t

            // Springs back after a drag; never during a flight.
            readonly property bool springs: !gesture.dragging && !gesture.panning && root.flight === 1 && !root.closing

            Behavior on x { enabled: frame.springs; NumberAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1] } }
            Behavior on y { enabled: frame.springs; NumberAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1] } }

            PhotoHero {
                id: heroEnd

                objectName: "photo-viewer-hero"
                anchors.fill: parent
                heroTag: root.heroTag
                radius: 0

                // The tile's own picture flies under this one (which covers it once decoded), the
                // tile hidden in place meanwhile.
                ShaderEffectSource {
                    id: standIn

                    objectName: "photo-viewer-stand-in"
                    anchors.fill: parent
                    sourceItem: null
                    hideSource: sourceItem !== null
                    visible: sourceItem !== null
                }
                RoundedPicture {
                    id: photo

                    anchors.fill: parent
                    source: root.actions.pictureUrl(stage.width, stage.height, Screen.devicePixelRatio)
                    // Covers the flying box; at rest fitted, as the stored ratio may not be exact.
                    fitted: radius <= 0
                    radius: root.hero ? root.heroRadius * (1 - frame.t) : 0
                    Accessible.role: Accessible.Graphic
                    Accessible.name: root.actions.fileName
                }
            }
            UnreadableMediaTile {
                objectName: "photo-viewer-unreadable"
                anchors.fill: parent
                visible: photo.status === Image.Error
            }
        }
        WheelHandler {
            onWheel: (event) => gesture.zoomBy(event.angleDelta.y > 0 ? 1.25 : 0.8)
        }
        PinchHandler {
            id: pinch

            property real last: 1

            target: null
            onActiveChanged: last = 1
            onActiveScaleChanged: {
                gesture.zoomBy(activeScale / last)
                last = activeScale
            }
        }
        // A finger may pull the photo away; a mouse or touchpad only pans it while zoomed in.
        component Pull: DragHandler {
            id: pull

            property bool touch: false
            property point last
            required property PhotoGesture model

            target: null
            onActiveChanged: {
                if (active) {
                    last = centroid.position
                    pull.model.start(1, pull.touch)
                } else {
                    pull.model.end(centroid.velocity.y)
                }
            }
            onCentroidChanged: {
                if (!active) return
                pull.model.move(1, centroid.position.x - last.x, centroid.position.y - last.y)
                last = centroid.position
            }
        }
        Pull { model: gesture; touch: true; acceptedDevices: PointerDevice.TouchScreen }
        Pull { model: gesture; touch: false; acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad }
    }
    MediaViewerBar {
        id: bar

        width: root.width
        title: root.actions.fileName
        actions: root.actions
        black: false
        opacity: gesture.backdrop * root.flight
        onClosed: root.close()
    }
}
