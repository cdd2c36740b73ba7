pragma ComponentBehavior: Bound

import QtQuick
import Ravok.App
import Ravok.Design

// The root view: the window, themed and translated in place, and its layers (RootLayers.qml). The
// window itself needs only Qt Quick: at start-up the layers and the modules they import compile on
// the engine's loader thread while this thread goes on with the window (its graphics driver above
// all), and they are made once compiled; a view made in one step (a test's) makes them at once.
Window {
    id: root

    required property RootViewModel viewModel
    // Whether the layers compile apart (the app's start) or at once.
    property bool layersLater: false
    // Kept while it compiles.
    property Component layers: null

    function makeLayers() {
        // The window's size from the start, as the platform's resize of its content item may come
        // later.
        if (root.layers.status === Component.Ready)
            root.layers.createObject(root.contentItem, {
                viewModel: root.viewModel,
                width: Qt.binding(() => root.width),
                height: Qt.binding(() => root.height)
            })
        else if (root.layers.status === Component.Error)
            console.error("the root view's layers did not load:", root.layers.errorString())
    }

    objectName: "root-window"
    title: root.viewModel.title
    width: 1100
    height: 720
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    color: AppTheme.colors.canvas

    // Wherever the focus is and whatever is open over the page; a shortcut recording withholds it.
    Shortcut {
        sequence: AppTheme.primaryShortcut("Q")
        context: Qt.ApplicationShortcut
        onActivated: root.viewModel.quit()
    }

    Component.onCompleted: {
        // The window's own: a window that goes while they compile (a start that failed) takes the
        // component and its wait with it.
        root.layers = Qt.createComponent("qrc:/qt/qml/Ravok/App/RootLayers.qml",
                                         root.layersLater ? Component.Asynchronous : Component.PreferSynchronous,
                                         root)
        if (root.layers.status === Component.Loading)
            root.layers.statusChanged.connect(root.makeLayers)
        else
            root.makeLayers()
        root.viewModel.built()
    }
}
