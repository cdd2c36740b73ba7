import QtQuick
import Ravok.Design

// The gallery's window: a title bar naming the page, theme and language, and the page below.
Window {
    id: root

    required property string pageFile
    required property string pageName

    title: "Ravok gallery: " + pageName
    color: AppTheme.colors.canvas
    visible: true

    Rectangle {
        id: bar

        width: parent.width
        height: 44
        color: AppTheme.colors.surface

        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            text: root.pageName + "  ·  " + (AppTheme.dark ? "dark" : "light") + "  ·  " + Qt.uiLanguage
            textStyle: AppTheme.text.heading
            color: AppTheme.colors.inkSoft
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppTheme.colors.line
        }
    }
    Flickable {
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentHeight: page.height + 40
        clip: true

        Loader {
            id: page

            x: 20
            y: 20
            width: root.width - 40
            source: root.pageFile
        }
    }
    OverlayLayer {
        anchors.fill: parent
    }
}
