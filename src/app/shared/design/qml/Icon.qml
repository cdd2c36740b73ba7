import QtQuick

// A Material Icons glyph by name ("open_in_new", "visibility_outlined").
Text {
    property string name
    property real size: 20

    implicitWidth: size
    implicitHeight: size
    text: AppTheme.iconLigature(name)
    font.family: AppTheme.iconFamily(name)
    font.pixelSize: Math.round(size)
    color: AppTheme.colors.inkSoft
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
