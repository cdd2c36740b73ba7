import QtQuick
import Ravok.Design

// The empty page at "/" while the session is restored: the app mark alone, 48 pixels, centred, on
// the page ground, without an app bar.
Rectangle {
    id: root

    color: AppTheme.colors.canvas

    AppMark {
        objectName: "launch-mark"
        anchors.centerIn: parent
        size: 48
    }
}
