import QtQuick
import Ravok.Design

// "BOT" on an accent ground.
Rectangle {
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 2
    radius: 4
    color: AppTheme.colors.accent

    StyledText {
        id: label

        anchors.centerIn: parent
        text: qsTrId("botTag")
        textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.micro), 10, 1.25)
        font.letterSpacing: 0.6
        color: AppTheme.colors.onAccent
        maximumLineCount: 1
    }
}
