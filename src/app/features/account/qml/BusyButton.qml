import QtQuick
import Ravok.Design

// The submit button of the account forms: a small progress ring in place of its label while busy.
FilledButton {
    id: root

    property bool busy: false

    enabled: !busy
    CircularProgress {
        anchors.centerIn: parent
        visible: root.busy
        size: 18
        lineWidth: 2
    }
    Binding {
        root.contentItem.opacity: root.busy ? 0 : 1
    }
}
