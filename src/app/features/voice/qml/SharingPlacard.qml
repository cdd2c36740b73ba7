import QtQuick
import Ravok.Design

// In place of one's own share on builds that do not preview it: a share icon in the warning
// colour, and outside the stage's strip the line "You're sharing your screen".
Item {
    id: root

    property bool inStrip: false

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 4

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "screen_share"
            size: root.inStrip ? 18 : 24
            color: AppTheme.colors.caution
        }
        StyledText {
            visible: !root.inStrip
            x: 8
            width: parent.width - 16
            bottomPadding: 16
            text: qsTrId("voiceTileSharingPlacard")
            textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
            color: AppTheme.colors.inkSoft
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
