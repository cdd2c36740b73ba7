import QtQuick
import Ravok.Design

// A one-line note under a thread's header, over a `line` hairline.
Rectangle {
    id: note

    property string text

    implicitWidth: 360
    implicitHeight: line.implicitHeight + 20
    color: "transparent"

    StyledText {
        id: line

        x: 16
        y: 10
        width: parent.width - 32
        text: note.text
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.colors.line
    }
}
