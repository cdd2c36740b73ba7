import QtQuick
import Ravok.Design

// The app's logo, white under the dark theme; optionally followed by the product name.
Row {
    id: root

    property real size: 32
    property bool withName: false

    spacing: 8

    KnownPicture {
        objectName: "app-mark-picture"
        width: root.size
        height: root.size
        source: AppTheme.dark ? "assets/images/app_mark_white.png" : "assets/images/app_mark.png"
        Accessible.ignored: true
    }
    StyledText {
        visible: root.withName
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId("appName")
        textStyle: AppTheme.text.sized(AppTheme.text.heading, 15, 22 / 15)
        elide: Text.ElideRight
    }
}
