import QtQuick
import Ravok.Design

// "LIVE" on a danger pill, in white or black by the luminance of the ground.
Rectangle {
    id: badge

    objectName: "live-badge"
    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: AppTheme.colors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    StyledText {
        id: label

        anchors.centerIn: parent
        text: qsTrId("roomLive")
        textStyle: AppTheme.text.atStrong(AppTheme.text.micro)
        font.letterSpacing: 0.5
        lineHeight: 1.0
        lineHeightMode: Text.ProportionalHeight
        color: ThreadRules.liveInkWhite(badge.color) ? "white" : "black"
        Accessible.ignored: true
    }
}
