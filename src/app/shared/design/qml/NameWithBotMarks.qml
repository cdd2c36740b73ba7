import QtQuick
import Ravok.Design
import QtQuick.Layouts

// A name that may shrink, then for a bot its tag, and for a switched-off bot also that mark.
RowLayout {
    id: root

    property string name
    property var nameStyle: AppTheme.text.body
    property bool bot: false
    property bool switchedOff: false

    spacing: 6

    StyledText {
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: root.name
        textStyle: root.nameStyle
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    BotTag {
        visible: root.bot
    }
    SwitchedOffMark {
        visible: root.bot && root.switchedOff
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
    }
}
