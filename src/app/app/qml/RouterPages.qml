import QtQuick
import Ravok.App

// The router's pages, each kept by its key while it is on a stack; only the one on view shows.
Item {
    id: root

    required property RouterPagesModel pages

    // Set once, not bound: a language switch re-evaluates every binding, and a model assigned
    // again would make every page afresh.
    Component.onCompleted: pages.model = root.pages

    Repeater {
        id: pages

        delegate: Loader {
            required property url view
            required property QtObject viewModel
            required property bool shown
            required property string location

            objectName: "page:" + location
            anchors.fill: parent
            visible: shown
            Component.onCompleted: setSource(view, viewModel ? { viewModel: viewModel } : {})
        }
    }
}
