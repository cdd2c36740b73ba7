import QtQuick
import Ravok.Design

// A channel route that arrived without its channel: the bar with the text-channel glyph and
// "Channel", and "Messages arrive here soon." in the middle.
Item {
    id: root

    objectName: "channel-placeholder-page"

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("channelPlaceholderTitle")
        leading: Icon {
            name: "tag"
            size: 18
            Accessible.ignored: false
            Accessible.name: qsTrId("channelGlyphText")
        }
    }
    StyledText {
        objectName: "channel-placeholder-body"
        anchors.centerIn: parent
        text: qsTrId("channelPlaceholderBody")
        color: AppTheme.colors.inkSoft
    }
}
