import QtQuick
import Ravok.Design

// One message of a thread. On desktop layouts (`hoverable`) a mouse or touchpad pointer over it
// tints it and shows the message's verbs as a strip at its top edge (near the start for the user's
// own messages, near the end for others'), kept up while a popover opened from the strip is open;
// touch never shows either. The thread gives `actions` only while `shown` is true, so a message's
// verbs are built for the message under the pointer alone. A deleted message (empty actions) is
// tinted without a strip.
Item {
    id: bar

    property bool hoverable: true
    property bool mine: false
    property bool lit: false
    property MessageActionSet actions: null
    readonly property alias state: hover
    readonly property bool shown: hover.shown
    readonly property int duration: AppTheme.reducedMotion ? 0 : 80
    default property alias content: holder.data
    // After a touch Qt re-checks hover at the touch point as if a mouse stood there; the bar
    // ignores that until the pointer has left.
    property bool touched: false

    // The strip's "More": the message's menu.
    signal more(Item context)

    implicitWidth: holder.implicitWidth
    implicitHeight: holder.implicitHeight

    MessageHoverState {
        id: hover

        hoverable: bar.hoverable
        lit: bar.lit
    }
    // Over the message or its strip (whose hover-enabled glyphs may take the hover from the
    // message's own handler).
    readonly property bool pointerOver: pointer.hovered || stripPointer.hovered

    onPointerOverChanged: {
        if (pointerOver && !touched) {
            hover.pointerEntered(true)
        } else if (!pointerOver) {
            touched = false
            hover.pointerLeft()
        }
    }
    HoverHandler {
        id: pointer

        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
    }
    Item {
        anchors.fill: parent
        z: 3

        PointHandler {
            acceptedDevices: PointerDevice.TouchScreen
            onActiveChanged: {
                if (active) {
                    bar.touched = true
                    hover.pointerEntered(false)
                }
            }
        }
    }
    Rectangle {
        objectName: "message-hover-ground"
        anchors.fill: parent
        color: hover.litNow ? AppTheme.colors.accentSoft : AppTheme.colors.hover
        opacity: hover.shown || hover.litNow ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: bar.duration }
        }
    }
    Item {
        id: holder

        width: parent.width
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        height: implicitHeight
    }
    RowHoverActions {
        id: strip

        z: 2
        visible: hover.shown && bar.actions !== null && !bar.actions.empty
        y: 0
        x: bar.mine ? 24 : bar.width - width - 24
        glyphs: bar.actions ? RowRules.glyphsOf(bar.actions.glyphs) : []
        duration: bar.duration
        border.width: 1
        border.color: AppTheme.colors.line
        radius: 8
        onGlyphPressed: (index) => ThreadKit.pressGlyph(strip, bar.actions, index, hover)
        onMore: bar.more(bar)

        HoverHandler {
            id: stripPointer

            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        }
    }
}
