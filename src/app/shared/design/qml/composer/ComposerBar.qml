import QtQuick
import Ravok.Design

// The one-line bar above the composer's field (a reply or edit line): its content in 12 px
// `inkSoft` text with an ellipsis, then a close button.
Item {
    id: root

    // The content: a component drawn at the start of the bar (a line of text as a rule).
    property Component content
    property string closeTooltip

    signal close()

    objectName: "composer-bar"
    implicitHeight: Math.max(28, loader.implicitHeight) + 8
    implicitWidth: 240

    Loader {
        id: loader

        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: closeButton.left
        anchors.rightMargin: 6
        anchors.verticalCenter: closeButton.verticalCenter
        sourceComponent: root.content
        clip: true
    }
    IconButton {
        id: closeButton

        objectName: "composer-bar-close"
        anchors.right: parent.right
        anchors.rightMargin: 4
        y: 4
        implicitWidth: 28
        implicitHeight: 28
        glyph: "close"
        glyphSize: 16
        label: root.closeTooltip
        onClicked: root.close()
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.colors.line
    }
}
