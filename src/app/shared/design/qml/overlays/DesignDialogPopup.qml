import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The app's dialog route: the content centred behind the scrim, fading in and growing from 0.98
// over 120 ms (at once with reduced motion). An adaptive sheet on a desktop window wraps its
// content in the dialog surface "adaptive-sheet-dialog" of the sheet's width, scrolling it unless
// the content scrolls itself.
T.Popup {
    id: popup

    required property SheetRequest request
    readonly property bool adaptive: request.kind === OverlayRequest.AdaptiveSheet
    property Item content: null
    // The content could not be made: the layer dismisses the request.
    property bool failed: false
    readonly property real insetX: 40
    readonly property real insetY: 24

    parent: T.Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    implicitWidth: adaptive ? sheetBox.width : (content ? content.implicitWidth : 0)
    implicitHeight: adaptive ? sheetBox.height : (content ? content.implicitHeight : 0)
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: request.barrierDismissible ? T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside : T.Popup.NoAutoClose

    T.Overlay.modal: Rectangle {
        color: AppTheme.colors.scrim
        Accessible.name: popup.request.barrierLabel
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.98; to: 1; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.InCubic }
        NumberAnimation { property: "scale"; from: 1; to: 0.98; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.InCubic }
    }

    contentItem: FocusScope {
        id: holder

        focus: true

        DialogSurface {
            id: sheetBox

            objectName: "adaptive-sheet-dialog"
            visible: popup.adaptive
            width: OverlayRules.sheetWidth(popup.parent ? popup.parent.width : 0, popup.request.maxWidth)
            height: Math.min(popup.content ? popup.content.implicitHeight : 0,
                             (popup.parent ? popup.parent.height : 0) - 2 * popup.insetY)

            Flickable {
                id: scroller

                objectName: "adaptive-sheet-scroll"
                anchors.fill: parent
                contentWidth: width
                contentHeight: popup.content ? popup.content.implicitHeight : 0
                interactive: popup.request.scrollable && contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
            }
        }
    }

    Connections {
        target: popup.request

        function onCloseRequested() { popup.close() }
        function onFinishedChanged() { popup.destroy() }
    }

    onClosed: request.surfaceClosed()

    Component.onCompleted: {
        const host = adaptive ? (request.scrollable ? scroller.contentItem : sheetBox) : holder
        content = request.createContent(host)
        if (!content) {
            failed = true
            return
        }
        if (adaptive) {
            content.width = Qt.binding(() => sheetBox.width)
            if (!request.scrollable)
                content.height = Qt.binding(() => sheetBox.height)
        } else {
            content.anchors.fill = holder
        }
        request.addContainer(holder)
        request.setSurface(popup)
        open()
    }
}
