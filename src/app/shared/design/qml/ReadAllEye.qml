import QtQuick
import Ravok.Design

// Marks a bot that reads every message of a channel.
Icon {
    id: root

    name: "visibility_outlined"
    size: 16
    color: AppTheme.colors.caution
    Accessible.ignored: false
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTrId("botReadsAllMessages")

    HoverHandler { id: hover }
    HoverLabel {
        text: qsTrId("botReadsAllMessages")
        visible: hover.hovered
    }
}
