import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// A ring around a person's avatar while they are heard in the room: 2 px in the accent colour, 2
// px out from the avatar's edge, drawn or not as the ring's model says, in a layer of its own (the
// presence changes many times a second while people talk; the avatar is not redrawn for it).
Item {
    id: root

    required property SpeakingRingModel ring
    default property alias avatar: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }
    Rectangle {
        objectName: "speaking-ring"
        readonly property real diameter: Math.min(root.width, root.height) + 2 * (2 + 1)

        anchors.centerIn: parent
        width: diameter
        height: diameter
        radius: diameter / 2
        color: "transparent"
        border.width: 2
        border.color: AppTheme.colors.accent
        visible: root.ring.lit
        layer.enabled: true
    }
}
