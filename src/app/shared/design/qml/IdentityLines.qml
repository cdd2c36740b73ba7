import QtQuick
import Ravok.Design

// An optional first line (a handle) over a second line, left-aligned and as small as their content.
Column {
    id: root

    property string firstLine
    default property alias secondLine: second.data

    StyledText {
        visible: root.firstLine.length > 0
        text: root.firstLine
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        elide: Text.ElideRight
        width: Math.min(implicitWidth, root.width > 0 ? root.width : implicitWidth)
    }
    Item {
        id: second

        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        width: implicitWidth
        height: implicitHeight
    }
}
