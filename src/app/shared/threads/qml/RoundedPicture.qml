import QtQuick

// A picture that covers its box with rounded corners. Qt Quick clips only to rectangles, so the
// decoded image is drawn through a small shader that cuts the corners with smooth edges; the image
// item itself only loads the picture (asynchronously, never cached) and hands over its texture.
// Without corners, or on the software renderer (no shaders), the image draws itself, square;
// `fitted` fits it inside the box instead of covering it (never rounded).
Item {
    id: root

    property url source
    property real radius: 0
    property bool fitted: false
    readonly property int status: image.status
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software && root.radius > 0 && !root.fitted

    Image {
        id: image

        anchors.fill: parent
        source: root.source
        fillMode: root.fitted ? Image.PreserveAspectFit : Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        opacity: root.shaded ? 0 : 1
    }
    ShaderEffect {
        // The part of the texture that covers the box, centred, as offset and scale.
        readonly property real textureRatio: image.implicitHeight > 0 ? image.implicitWidth / image.implicitHeight : 1
        readonly property real boxRatio: height > 0 ? width / height : 1
        readonly property real across: Math.min(1, boxRatio / textureRatio)
        readonly property real down: Math.min(1, textureRatio / boxRatio)
        property variant source: image
        property size box: Qt.size(width, height)
        property real radius: Math.min(root.radius, width / 2, height / 2)
        property vector4d crop: Qt.vector4d((1 - across) / 2, (1 - down) / 2, across, down)

        anchors.fill: parent
        visible: root.shaded && image.status === Image.Ready
        fragmentShader: "qrc:/ravok/threads/shaders/rounded_picture.frag.qsb"
    }
}
