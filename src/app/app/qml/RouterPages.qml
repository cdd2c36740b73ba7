import QtQuick
import Ravok.App
import Ravok.Design

// The router's pages, each kept by its key while it is on a stack; only the one on view shows (and
// takes the focus as a RoutedPage does).
Item {
    id: root

    required property RouterPagesModel pages

    // Set once, not bound: a language switch re-evaluates every binding, and a model assigned
    // again would make every page afresh.
    Component.onCompleted: pages.model = root.pages

    Repeater {
        id: pages

        delegate: RoutedPage {
            anchors.fill: parent
        }
    }
}
