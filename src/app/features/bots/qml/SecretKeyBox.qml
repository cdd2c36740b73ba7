import QtQuick
import Ravok.Design

// A freshly made secret key, shown once: a raised panel with an accent border, what to do with
// the key, the key text (selectable, in tabular figures), "Copy" and "I've saved it".
Rectangle {
    id: root

    property string title
    property string body
    property string keyText
    property bool copied: false

    signal copyRequested()
    signal saved()

    objectName: "secret-key-box"
    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: AppTheme.colors.raised
    border.width: 1.5
    border.color: AppTheme.colors.accent

    Column {
        id: content

        x: 16
        y: 16
        width: root.width - 32
        spacing: 10

        StyledText {
            width: parent.width
            text: root.title
            textStyle: AppTheme.text.heading
            wrapMode: Text.Wrap
        }
        StyledText {
            width: parent.width
            text: root.body
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        Rectangle {
            width: parent.width
            implicitHeight: keyLine.implicitHeight + 20
            radius: 8
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.line

            TextEdit {
                id: keyLine

                objectName: "secret-key-text"
                x: 12
                y: 10
                width: parent.width - 24
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                text: root.keyText
                font.family: AppTheme.text.body.family
                font.pixelSize: AppTheme.text.small.pixelSize
                color: AppTheme.colors.ink
                selectionColor: AppTheme.colors.accentSoft
                selectedTextColor: AppTheme.colors.ink
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8

            CopyButton {
                objectName: "secret-key-copy"
                copied: root.copied
                onClicked: root.copyRequested()
            }
            FilledButton {
                objectName: "secret-key-saved"
                text: qsTrId("secretKeySaved")
                onClicked: root.saved()
            }
        }
    }
}
