import QtQuick
import Ravok.Design

// A rounded-square face of a group, server or bot: ground and letter colours chosen by the name's
// hash, the picture over it when given, else the initials (or the override).
Item {
    id: root

    property string name
    property real size: 40
    property var picture: null
    property string initials
    readonly property int groundIndex: DesignLabels.groundIndexOf(name)

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        radius: Math.round(root.size / 5)
        color: AppTheme.colors.avatarGround(root.groundIndex)
    }
    PictureFill {
        id: fill

        anchors.fill: parent
        radius: Math.round(root.size / 5)
        bytes: root.picture ? root.picture : new ArrayBuffer(0)
    }
    StyledText {
        anchors.centerIn: parent
        visible: !fill.decoded
        text: root.initials.length > 0 ? root.initials : DesignLabels.initialsOf(root.name, Qt.uiLanguage)
        textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.micro), root.size * 0.375, 1)
        color: AppTheme.colors.avatarInk(root.groundIndex)
    }
}
