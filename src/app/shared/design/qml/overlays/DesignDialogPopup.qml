import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The app's dialog route: the content centred over the scrim, fading in and growing from 0.98
// over 120 ms (at once with reduced motion). A press on the scrim dismisses it when the caller
// allows; Escape likewise. An adaptive sheet on a desktop window wraps its content in the dialog
// surface "adaptive-sheet-dialog" of the sheet's width, scrolling it unless the content scrolls
// itself. The content's first text field takes the focus on opening, unless the content focused a
// control of its own.
T.Popup {
    id: popup

    required property SheetRequest request
    readonly property bool adaptive: request.kind === OverlayRequest.AdaptiveSheet
    property Item content: null
    // The content could not be made: the layer dismisses the request.
    property bool failed: false
    readonly property real insetY: 24

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: request.barrierDismissible ? T.Popup.CloseOnEscape : T.Popup.NoAutoClose

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.OutCubic }
        NumberAnimation { target: holder; property: "scale"; from: 0.98; to: 1; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.InCubic }
        NumberAnimation { target: holder; property: "scale"; from: 1; to: 0.98; duration: AppTheme.reducedMotion ? 0 : 120; easing.type: Easing.InCubic }
    }

    Rectangle {
        objectName: "dialog-scrim"
        anchors.fill: parent
        color: AppTheme.colors.scrim
        Accessible.role: Accessible.Button
        Accessible.name: popup.request.barrierLabel

        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (popup.request.barrierDismissible)
                    popup.request.dismiss()
            }
        }
    }
    FocusScope {
        id: holder

        anchors.centerIn: parent
        width: popup.adaptive ? sheetBox.width : (popup.content ? popup.content.implicitWidth : 0)
        height: popup.adaptive ? sheetBox.height : (popup.content ? popup.content.implicitHeight : 0)
        focus: true

        DialogSurface {
            id: sheetBox

            objectName: "adaptive-sheet-dialog"
            visible: popup.adaptive
            width: OverlayRules.sheetWidth(popup.width, popup.request.maxWidth)
            height: Math.min(popup.content ? popup.content.implicitHeight : 0, popup.height - 2 * popup.insetY)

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
        FocusRules.focusFirstField(holder)
    }
}
