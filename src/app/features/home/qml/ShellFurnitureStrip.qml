import QtQuick
import Ravok.Design

// A call or voice strip of the shell: its glyph and the call's or channel's name (plain text) on
// a furniture strip that returns to it when clicked.
FurnitureStrip {
    id: root

    property string glyph
    property string name

    opens: true
    openHint: name

    Row {
        spacing: 12
        height: 56

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.glyph
            color: AppTheme.colors.accent
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 72)
            text: root.name
            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
