import QtQuick
import Ravok.Design

// One of the router's pages on a stack, made from its view and view model when it joins the stack
// and kept while it is there; it shows while it is the one on view. A page that comes on view gives
// its first text field the keyboard focus, unless it focused a control of its own (FocusRules),
// once the turn's changes have settled and its content is made.
Loader {
    id: page

    required property url view
    required property QtObject viewModel
    required property bool shown
    required property string location

    objectName: "page:" + location
    visible: shown
    onShownChanged: if (page.shown) settled.restart()
    Component.onCompleted: {
        setSource(view, viewModel ? { viewModel: viewModel } : {})
        settled.restart()
    }

    Timer {
        id: settled

        interval: 0
        onTriggered: {
            if (page.shown && page.item)
                FocusRules.focusFirstField(page)
        }
    }
}
