pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// A keyboard legend ("↑↓ move", "↵ open"): its key symbols drawn as icons, since the design faces
// lack some arrows, then its words in the given style. Read aloud as the whole text.
Row {
    id: root

    property string text
    property var textStyle: AppTheme.text.caption
    property color color: AppTheme.colors.inkFaint

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Row {
        anchors.verticalCenter: parent.verticalCenter

        Repeater {
            model: AppTheme.legendKeyIcons(root.text)

            Icon {
                required property string modelData

                name: modelData
                size: root.textStyle.pixelSize
                color: root.color
            }
        }
    }
    StyledText {
        anchors.verticalCenter: parent.verticalCenter
        text: AppTheme.legendWords(root.text)
        textStyle: root.textStyle
        color: root.color
    }
}
