import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// "Copy" in the outlined style, whose copy sign turns into a check mark once it copied.
T.Button {
    id: control

    property bool copied: false

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 40
    leftPadding: 14
    rightPadding: 16
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    text: qsTrId("botPageCopy")

    contentItem: Row {
        spacing: 6

        Icon {
            objectName: control.copied ? "copy-done" : "copy-ready"
            anchors.verticalCenter: parent.verticalCenter
            name: control.copied ? "check" : "content_copy"
            size: 16
            color: control.copied ? AppTheme.colors.positive : AppTheme.colors.inkSoft
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
        }
    }
    background: Rectangle {
        radius: 8
        color: control.down || control.hovered ? AppTheme.colors.hover : "transparent"
        border.width: 1
        border.color: AppTheme.colors.line
        FocusRing { shown: control.visualFocus }
    }
}
