import QtQuick
import Ravok.Design

// Where toasts appear: the current toast of the overlay presenter, 360 pixels wide in the
// bottom-left corner on desktop windows (the floating margins on compact ones), as plain text. It
// never takes the focus; swiping it down dismisses it. A host that is not interactive (over a
// sheet) lets every pointer through.
Item {
    id: host

    property bool interactive: true
    readonly property ToastQueue toasts: OverlayPresenter.toasts
    readonly property var box: OverlayRules.toastBox(width, Window.window ? Window.window.height : height)

    Rectangle {
        id: toast

        objectName: host.toasts.key
        visible: host.toasts.showing
        enabled: host.interactive
        x: host.box.left
        width: host.box.width
        height: line.implicitHeight + 28
        y: host.height - host.box.bottom - height + Math.max(0, swipe.active ? swipe.translation.y : 0)
        radius: 8
        color: AppTheme.colors.raised
        border.width: 1
        border.color: AppTheme.colors.line
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.toasts.message

        Elevation { radius: 8 }
        StyledText {
            id: line

            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            text: host.toasts.message
            textStyle: AppTheme.text.bodyDense
            wrapMode: Text.Wrap
        }
        DragHandler {
            id: swipe

            target: null
            xAxis.enabled: false
            onActiveChanged: {
                if (!active && translation.y > toast.height / 2)
                    host.toasts.dismiss()
            }
        }
    }
}
