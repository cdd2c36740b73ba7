import QtQuick
import Ravok.Design

// A preference that is on or off: title, the line under it, and the switch (which carries the key).
Item {
    id: root

    property string title
    property string body
    property bool checked: false
    property bool interactive: true
    property string switchKey

    signal toggled(bool on)

    implicitHeight: Math.max(lines.height, toggle.height) + 24

    Column {
        id: lines

        x: 16
        y: 12
        width: parent.width - 32 - toggle.width - 16
        spacing: 2

        StyledText {
            width: parent.width
            text: root.title
            color: AppTheme.colors.ink
            wrapMode: Text.Wrap
        }
        StyledText {
            width: parent.width
            text: root.body
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
    }
    DesignSwitch {
        id: toggle

        objectName: root.switchKey
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: root.checked
        enabled: root.interactive
        Accessible.name: root.title
        // The row's value rules: a preference that refuses the change puts the switch back.
        onToggled: {
            root.toggled(checked)
            checked = Qt.binding(() => root.checked)
        }
    }
}
