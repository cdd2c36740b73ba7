import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A 6-pixel menu divider: a `line` hairline across its middle.
T.MenuSeparator {
    implicitWidth: 220
    implicitHeight: 6
    padding: 0

    contentItem: Item {
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: AppTheme.colors.line
        }
    }
}
