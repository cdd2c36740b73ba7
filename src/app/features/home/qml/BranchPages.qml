pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Home

// One branch's pages, each kept by its router key while it is on the branch's stack; the top one
// shows (and takes the focus as a RoutedPage does). Its primary list scrolls back to the top over
// 260 ms when the branch is chosen again.
Item {
    id: root

    required property BranchPagesModel pages

    function scrollToTop() {
        for (let i = 0; i < stack.count; ++i) {
            const page = stack.itemAt(i) as Loader
            if (page && page.visible && page.item) {
                const list = root.primaryScroll(page.item)
                if (list) {
                    scroll.target = list
                    scroll.to = list.originY
                    scroll.restart()
                }
                return
            }
        }
    }
    // The first flickable of the page, depth first.
    function primaryScroll(item: Item): Flickable {
        if (item instanceof Flickable)
            return item as Flickable
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.primaryScroll(item.children[i])
            if (found)
                return found
        }
        return null
    }

    NumberAnimation {
        id: scroll

        property: "contentY"
        duration: AppTheme.reducedMotion ? 0 : 260
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.2, 0.0, 0.2, 1.0, 1.0, 1.0]
    }
    Repeater {
        id: stack

        // Set once, not bound: a language switch re-evaluates every binding, and a model assigned
        // again would make every page afresh.
        Component.onCompleted: stack.model = root.pages

        delegate: RoutedPage {
            anchors.fill: parent
        }
    }
}
