import QtQuick
import Ravok.Design

// A name that may shrink, then for a bot its tag, and for a switched-off bot also that mark (which
// may shrink too). A switched-off flag without the bot flag adds nothing.
Item {
    id: root

    property string name
    // A textStyle value for the name.
    property var nameStyle: AppTheme.text.body
    property bool bot: false
    property bool switchedOff: false
    readonly property real marksWidth: (bot ? 6 + tag.implicitWidth : 0) + (bot && switchedOff ? 6 + off.implicitWidth : 0)

    implicitWidth: nameText.implicitWidth + marksWidth
    implicitHeight: Math.max(nameText.implicitHeight, tag.implicitHeight)

    StyledText {
        id: nameText

        anchors.verticalCenter: parent.verticalCenter
        // The name keeps at least half of a narrow row; the switched-off mark gives way first.
        width: Math.min(implicitWidth, Math.max(root.width / 2, root.width - root.marksWidth))
        text: root.name
        textStyle: root.nameStyle
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    BotTag {
        id: tag

        x: Math.min(nameText.width, nameText.contentWidth) + 6
        anchors.verticalCenter: parent.verticalCenter
        visible: root.bot
    }
    SwitchedOffMark {
        id: off

        x: tag.x + tag.width + 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, root.width - x))
        visible: root.bot && root.switchedOff
    }
}
