import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A modal bottom sheet (compact windows): the `raised` ground with 14-pixel top corners and the
// drag handle, sliding up from the bottom edge. A press on the scrim, Escape or dragging it down
// dismisses it, whatever the caller asked for. It holds an adaptive sheet's content, or the rows
// of an actions or submenu sheet; the actions sheet may grow to the window's height, every other
// sheet to nine sixteenths of it.
T.Popup {
    id: sheet

    required property OverlayRequest request
    // The same request as one of its two kinds (the layer sets the one that applies).
    property SheetRequest sheetRequest: null
    property RowActionsRequest actions: null
    readonly property real maxHeight: parent ? (actions && !actions.fullHeight ? parent.height * 9 / 16 : parent.height) : 0
    property Item content: null
    // The content could not be made: the layer dismisses the request.
    property bool failed: false

    parent: T.Overlay.overlay
    x: 0
    width: parent ? parent.width : 0
    height: Math.min(implicitHeight, maxHeight)
    y: (parent ? parent.height - height : 0) + Math.max(0, drag.active ? drag.translation.y : 0)
    implicitHeight: handle.height + (content ? content.implicitHeight : 0)
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    T.Overlay.modal: Rectangle {
        color: AppTheme.colors.scrim
        Accessible.name: qsTrId("overlayDismiss")
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppTheme.reducedMotion ? 0 : 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: AppTheme.reducedMotion ? 0 : 200; easing.type: Easing.InCubic }
    }
    background: Item {
        clip: true

        Rectangle {
            width: parent.width
            height: parent.height + 14
            radius: 14
            color: AppTheme.colors.raised
        }
    }
    contentItem: FocusScope {
        id: holder

        focus: true

        Item {
            id: handle

            objectName: "sheet-drag-handle"
            width: parent.width
            height: 32

            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: AppTheme.colors.inkFaint
            }
            DragHandler {
                id: drag

                target: null
                xAxis.enabled: false
                onActiveChanged: {
                    if (!active && translation.y > sheet.height / 3)
                        sheet.request.dismiss()
                }
            }
        }
        Flickable {
            id: scroller

            anchors.top: handle.bottom
            width: parent.width
            height: parent.height - handle.height
            contentWidth: width
            contentHeight: sheet.content ? sheet.content.implicitHeight : 0
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
        }
    }

    Component {
        id: rows

        ActionsSheetBody {
            request: sheet.actions
        }
    }
    Connections {
        target: sheet.request

        function onCloseRequested() { sheet.close() }
        function onFinishedChanged() { sheet.destroy() }
    }

    onClosed: request.surfaceClosed()

    Component.onCompleted: {
        if (actions)
            content = rows.createObject(scroller.contentItem)
        else
            content = sheetRequest.createContent(scroller.contentItem)
        if (!content) {
            failed = true
            return
        }
        content.width = Qt.binding(() => scroller.width)
        content.focus = true
        request.addContainer(holder)
        request.setSurface(sheet)
        open()
    }
}
