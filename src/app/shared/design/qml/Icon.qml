import QtQuick
import Ravok.Design

// A Material Icons glyph by name ("open_in_new", "visibility_outlined").
Item {
    id: root

    property string name
    property real size: 20
    property color color: AppTheme.colors.inkSoft

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Text {
        anchors.fill: parent
        text: AppTheme.iconLigature(root.name)
        font.family: AppTheme.iconFamily(root.name)
        font.pixelSize: Math.round(root.size)
        color: root.color
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
