import QtQuick
import Ravok.Design

// A switch of the role form: its title and the line under it, the switch at the end. The whole
// row toggles; a disabled row does nothing and shows the switch faded.
Item {
    id: root

    property string title
    property string line
    property bool lineMuted: false
    property bool on: false

    signal toggled()

    implicitHeight: Math.max(56, texts.implicitHeight + 16)
    activeFocusOnTab: enabled
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checked: on
    Keys.onSpacePressed: root.toggled()

    Column {
        id: texts

        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 32 - toggle.width - 12
        spacing: 2

        StyledText {
            width: parent.width
            text: root.title
            elide: Text.ElideRight
        }
        StyledText {
            width: parent.width
            text: root.line
            visible: root.line !== ""
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.caption
            color: root.lineMuted ? AppTheme.colors.inkFaint : AppTheme.colors.inkSoft
        }
    }
    DesignSwitch {
        id: toggle

        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: root.on
        enabled: root.enabled
        focusPolicy: Qt.NoFocus
        onToggled: {
            toggle.checked = Qt.binding(() => root.on)
            root.toggled()
        }
    }
    MouseArea {
        anchors.fill: texts
        enabled: root.enabled
        onClicked: root.toggled()
    }
    FocusRing {
        shown: root.activeFocus
    }
}
