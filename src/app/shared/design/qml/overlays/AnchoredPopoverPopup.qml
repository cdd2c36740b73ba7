import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A popover panel at its trigger ("anchored-popover"): the `raised` ground with 8-pixel corners,
// a `line` border and a shadow, below or above the trigger as its request placed it, at most the
// height it has room for (taller content scrolls itself). It fades in and grows from 0.98 around
// the corner nearest the trigger over 80 ms. Its focus scope takes the focus when it opens;
// Escape closes it and gives the focus back to the trigger; the focus leaving it closes it where
// the focus went. Presses outside, Tab past its ends and resizes are watched by the request.
T.Popup {
    id: popover

    required property PopoverRequest request
    property Item content: null
    // The content could not be made: the layer dismisses the request.
    property bool failed: false
    property bool hadFocus: false

    objectName: "anchored-popover"
    parent: T.Overlay.overlay
    x: request.left
    y: request.panelTop(height)
    width: Math.min(request.panelWidth, parent ? parent.width : request.panelWidth)
    height: Math.min(implicitHeight, request.maxHeight)
    implicitHeight: content ? content.implicitHeight : 0
    padding: 0
    modal: false
    dim: false
    focus: true
    margins: -1
    closePolicy: T.Popup.NoAutoClose
    transformOrigin: request.below ? (request.alignEnd ? T.Popup.TopRight : T.Popup.TopLeft)
                                   : (request.alignEnd ? T.Popup.BottomRight : T.Popup.BottomLeft)

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppTheme.reducedMotion ? 0 : 80; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.98; to: 1; duration: AppTheme.reducedMotion ? 0 : 80; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: AppTheme.reducedMotion ? 0 : 80; easing.type: Easing.InCubic }
        NumberAnimation { property: "scale"; from: 1; to: 0.98; duration: AppTheme.reducedMotion ? 0 : 80; easing.type: Easing.InCubic }
    }
    background: Rectangle {
        radius: 8
        color: AppTheme.colors.raised
        border.width: 1
        border.color: AppTheme.colors.line

        Elevation { radius: 8 }
    }
    FocusScope {
        id: scope

        anchors.fill: parent
        focus: true
        clip: true
        Accessible.role: Accessible.Pane
        Accessible.name: popover.request.label

        Keys.onEscapePressed: popover.request.dismiss()
        onActiveFocusChanged: {
            if (activeFocus)
                popover.hadFocus = true
            else if (popover.hadFocus && !popover.request.closing)
                popover.request.focusLeft()
        }
    }

    Connections {
        target: popover.request

        function onCloseRequested() { popover.close() }
        function onFinishedChanged() { popover.destroy() }
    }

    onOpened: request.shown()
    onClosed: request.surfaceClosed()

    Component.onCompleted: {
        content = request.createContent(scope)
        if (!content) {
            failed = true
            return
        }
        content.width = Qt.binding(() => scope.width)
        content.height = Qt.binding(() => scope.height)
        request.panel = scope
        request.addContainer(scope)
        request.setSurface(popover)
        open()
    }
}
