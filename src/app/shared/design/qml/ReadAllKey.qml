import QtQuick
import Ravok.Design

// The legend of the reads-all mark.
Row {
    spacing: 4

    Icon {
        name: "visibility_outlined"
        size: 13
        color: AppTheme.colors.caution
        anchors.verticalCenter: parent.verticalCenter
    }
    StyledText {
        text: qsTrId("botReadsAllMessages")
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.caution
        elide: Text.ElideRight
        anchors.verticalCenter: parent.verticalCenter
    }
}
