import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The desktop menu of row actions, and each of its cascading submenus. The root opens at its
// request's anchor, measured first and shifted left when it would leave the window; it is modal
// without a scrim, so a press outside closes it and reaches nothing beneath. Its list holds the
// keyboard focus ("row-actions-menu") until an entry takes it: Down then goes to the first entry
// and Up to the last; the menu itself moves between entries, opens submenus with Right, closes
// them with Left and closes with Escape. Choosing an entry stores it in the request and closes
// every level; the request finishes once the root has closed.
T.Menu {
    id: actionsMenu

    property RowActionsRequest request: null
    property RowActionsModel entries: null
    property bool isRoot: false
    // How this submenu's own entry draws in its parent menu.
    property string entryKey
    property string entryIcon
    property bool entryHasCheck: false
    property bool entryChecked: false
    property string entrySubtitle
    property bool entryDestructive: false

    parent: isRoot ? T.Overlay.overlay : null
    modal: isRoot
    dim: false
    focus: true
    cascade: true
    overlap: 0
    margins: 0
    topPadding: 4
    bottomPadding: 4
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    implicitWidth: Math.max(220, widest + leftPadding + rightPadding)
    // At most the window's height: a cascading submenu's parent is its entry in the parent menu, one
    // row high, which would cut the submenu to its first row.
    implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                             T.Overlay.overlay ? T.Overlay.overlay.height : contentItem.implicitHeight)
    property real widest: 0

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppTheme.reducedMotion ? 0 : 100; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: AppTheme.reducedMotion ? 0 : 100; easing.type: Easing.InCubic }
    }
    // The entries of cascading submenus (desktop menus only: touch menus open sheets instead).
    delegate: RowActionsMenuItem {}
    contentItem: ListView {
        objectName: actionsMenu.isRoot ? "row-actions-menu" : "row-actions-submenu"
        implicitHeight: contentHeight
        model: actionsMenu.contentModel
        interactive: contentHeight + actionsMenu.topPadding + actionsMenu.bottomPadding > actionsMenu.height
        keyNavigationEnabled: false
        clip: true
        currentIndex: actionsMenu.currentIndex
        activeFocusOnTab: false
        focus: true

        Keys.onUpPressed: (event) => {
            // Right after opening, Up goes to the last entry (the menu itself only steps back).
            event.accepted = actionsMenu.currentIndex < 0 && actionsMenu.focusLast()
        }
    }
    background: Rectangle {
        radius: 8
        color: AppTheme.colors.raised
        border.width: 1
        border.color: AppTheme.colors.line

        Elevation { radius: 8 }
    }

    Instantiator {
        model: actionsMenu.entries
        delegate: RowActionsMenuEntry {}
        onObjectAdded: (index, object) => object.attach(actionsMenu, index)
    }
    Connections {
        target: actionsMenu.isRoot ? actionsMenu.request : null

        function onCloseRequested() { actionsMenu.dismiss() }
        function onFinishedChanged() { actionsMenu.destroy() }
    }

    function focusLast(): bool {
        for (let i = count - 1; i >= 0; --i) {
            const entry = itemAt(i)
            if (entry && entry.enabled && entry.activeFocusOnTab) {
                currentIndex = i
                entry.forceActiveFocus(Qt.BacktabFocusReason)
                return true
            }
        }
        return false
    }
    function measure() {
        let width = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                width = Math.max(width, entry.implicitWidth)
        }
        widest = width
    }

    onClosed: {
        if (isRoot && request)
            request.surfaceClosed()
    }
    Component.onCompleted: {
        if (!isRoot)
            return
        measure()
        x = request.menuX(parent.width, implicitWidth)
        y = request.anchorY
        request.addContainer(contentItem)
        request.setSurface(actionsMenu)
        open()
    }
}
