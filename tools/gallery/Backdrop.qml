import QtQuick
import Ravok.Design

// A few rows of a list behind an overlay, so the scrim and the surface's edges show.
Column {
    width: parent ? parent.width : 600

    SectionLabel { width: parent.width; text: "Today" }
    Repeater {
        model: ["Ada Lovelace", "Şule Yıldız", "Grace Hopper", "İsmail Çelik"]

        Rectangle {
            required property string modelData

            width: 520
            height: 56
            color: "transparent"

            InitialsAvatar { x: 16; anchors.verticalCenter: parent.verticalCenter; name: parent.modelData }
            StyledText {
                x: 68
                anchors.verticalCenter: parent.verticalCenter
                text: parent.modelData
                textStyle: AppTheme.text.atMedium(AppTheme.text.body)
            }
        }
    }
}
