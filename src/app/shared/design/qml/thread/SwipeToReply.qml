import QtQuick
import Ravok.Design

// A message that a finger drags to the left to reply, on phones and while it can be replied to
// (`replies`); elsewhere, and for the mouse, it draws its content unchanged. The content follows
// the finger up to 88 pixels with a reply glyph fading in behind it, in accent once the pull
// reaches 64, where letting go replies (`reply()`). Let go, the content springs back over 120 ms.
SwipeToReplyArea {
    id: root

    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Icon {
        // The pull as drawn, springing back included.
        readonly property real pulled: -holder.x

        objectName: "swipe-reply-glyph"
        visible: pulled > 0
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "reply"
        size: 20
        opacity: Math.min(pulled / 64, 1)
        color: pulled >= 64 ? AppTheme.colors.accent : AppTheme.colors.inkSoft
    }
    Item {
        id: holder

        objectName: "swipe-content"
        width: root.width
        height: root.height
        x: -root.distance

        Behavior on x {
            enabled: !root.dragging && !AppTheme.reducedMotion

            NumberAnimation {
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1]
            }
        }
    }
}
