import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// One shortcut, or the prompt while it is being recorded: a bordered box with a keyboard or
// mouse icon, then Change (and the trailing controls) or, while recording, Cancel.
Item {
    id: root

    required property ShortcutControlBase control
    default property alias trailing: trailingRow.data

    implicitHeight: box.height

    Rectangle {
        id: box

        objectName: root.control.keyPrefix + "_shortcut"
        width: root.width - buttons.width - 8
        height: Math.max(44, content.implicitHeight + 16)
        radius: 8
        color: "transparent"
        border.width: root.control.recording ? 2 : 1
        border.color: root.control.recording ? AppTheme.colors.accent : AppTheme.colors.line
        // One node: the field's label and the text shown. While recording it is a notification
        // (Qt 6.4's nearest to a live region), so a screen reader reads the prompt out as it shows.
        Accessible.role: root.control.recording ? Accessible.Notification : Accessible.StaticText
        Accessible.name: root.control.fieldLabel
        Accessible.description: shown.text

        Row {
            id: content

            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            spacing: 10

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.control.mouse && !root.control.recording ? "mouse" : "keyboard"
                size: 18
                color: root.control.recording ? AppTheme.colors.accent : AppTheme.colors.inkSoft
            }
            StyledText {
                id: shown

                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28
                text: root.control.recording ? root.control.prompt : root.control.shortcutText
                textStyle: root.control.recording ? AppTheme.text.small : AppTheme.text.body
                color: root.control.recording ? AppTheme.colors.inkSoft : AppTheme.colors.ink
                wrapMode: Text.Wrap
            }
        }
    }
    Row {
        id: buttons

        anchors.right: parent.right
        anchors.verticalCenter: box.verticalCenter
        spacing: 8

        OutlinedButton {
            objectName: root.control.keyPrefix + "_cancel"
            visible: root.control.recording
            text: root.control.cancelLabel
            onClicked: root.control.cancel()
        }
        OutlinedButton {
            objectName: root.control.keyPrefix + "_change"
            visible: !root.control.recording
            text: root.control.changeLabel
            onClicked: root.control.change()
        }
        Row {
            id: trailingRow

            visible: !root.control.recording
            spacing: 8
        }
    }
}
