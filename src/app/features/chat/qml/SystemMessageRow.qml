import QtQuick
import Ravok.Design

// The line of a notice row, centred in a rounded box with its icon; the line wraps when long.
Item {
    id: root

    property string line
    property string icon: "shield_outlined"

    objectName: "system-message-row"
    implicitHeight: box.height

    Rectangle {
        id: box

        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, content.implicitWidth + 20)
        height: content.height + 10
        radius: 8
        color: AppTheme.colors.surface

        Row {
            id: content

            x: 10
            y: 5
            spacing: 6

            Icon { id: glyph; name: root.icon; size: 14; color: AppTheme.colors.inkSoft }
            StyledText {
                id: text

                width: Math.min(implicitWidth, root.width - 40 - glyph.width - 6)
                text: root.line
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
