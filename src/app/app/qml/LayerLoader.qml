import QtQuick

// A layer that exists only while `showing`: its view is made afresh, with `properties`, each time
// it shows, and taken down when it stops.
Loader {
    id: root

    property bool showing: false
    property url view
    property var properties: ({})

    function follow() {
        const loaded = root.status !== Loader.Null;
        if (root.showing && !loaded)
            root.setSource(root.view, root.properties);
        else if (!root.showing && loaded)
            root.setSource("");
    }

    // Once every binding of this turn has settled, so that `properties` matches `showing`.
    onShowingChanged: settled.restart()
    Component.onCompleted: root.follow()

    Timer {
        id: settled

        interval: 0
        onTriggered: root.follow()
    }
}
