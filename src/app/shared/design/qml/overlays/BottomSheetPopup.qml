import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A modal bottom sheet (compact windows): the `raised` ground with 14-pixel top corners and the
// drag handle, over the scrim. A press on the scrim, Escape or dragging it down dismisses it,
// whatever the caller asked for. It holds an adaptive sheet's content, or the rows of an actions
// or submenu sheet; the actions sheet may grow to the window's height, every other sheet to nine
// sixteenths of it. (The desktop has no on-screen keyboard to keep the content above.) Like a dialog,
// it gives the content's first text field the focus on opening unless the content focused a control.
T.Popup {
    id: sheet

    required property OverlayRequest request
    // The same request as one of its two kinds (the layer sets the one that applies).
    property SheetRequest sheetRequest: null
    property RowActionsRequest actions: null
    property Item content: null
    // The content could not be made: the layer dismisses the request.
    property bool failed: false
    readonly property real maxHeight: actions && !actions.fullHeight ? height * 9 / 16 : height

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppTheme.reducedMotion ? 0 : 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: AppTheme.reducedMotion ? 0 : 200; easing.type: Easing.InCubic }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.colors.scrim
        Accessible.role: Accessible.Button
        Accessible.name: qsTrId("overlayDismiss")

        MouseArea {
            anchors.fill: parent
            onClicked: sheet.request.dismiss()
        }
    }
    FocusScope {
        id: panel

        width: parent.width
        height: Math.min(handle.height + (sheet.content ? sheet.content.implicitHeight : 0), sheet.maxHeight)
        y: parent.height - height + Math.max(0, drag.active ? drag.translation.y : 0)
        focus: true

        Item {
            anchors.fill: parent
            clip: true

            Rectangle {
                width: parent.width
                height: parent.height + 14
                radius: 14
                color: AppTheme.colors.raised
            }
        }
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
                    if (!active && translation.y > panel.height / 3)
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

        ActionsSheetBody {}
    }
    Connections {
        target: sheet.request

        function onCloseRequested() { sheet.close() }
        function onFinishedChanged() { sheet.destroy() }
    }

    onClosed: request.surfaceClosed()

    Component.onCompleted: {
        if (actions)
            content = rows.createObject(scroller.contentItem, { request: actions })
        else
            content = sheetRequest.createContent(scroller.contentItem)
        if (!content) {
            failed = true
            return
        }
        content.width = Qt.binding(() => scroller.width)
        content.focus = true
        request.addContainer(panel)
        request.setSurface(sheet)
        open()
        FocusRules.focusFirstField(panel)
    }
}
