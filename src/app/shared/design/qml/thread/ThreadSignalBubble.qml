import QtQuick
import Ravok.Design

// The bubble at the head of a room's thread: the kind's glyph and line. The community bubble opens
// the community sheet; the encrypted kinds' bubbles are not interactive.
Item {
    id: bubble

    property int kind: ThreadRules.Community
    property var bots: []
    property bool hasBots: false
    readonly property bool community: kind === ThreadRules.Community

    objectName: community ? "community-thread-bubble" : "thread-signal-bubble"
    implicitWidth: 360 + 24
    implicitHeight: box.height + 24

    Rectangle {
        id: box

        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: Math.min(360, bubble.width - 24, line.implicitWidth + 14 + 6 + 24)
        height: Math.max(line.implicitHeight, 15) + 16
        radius: 8
        color: tap.pressed || tap.containsMouse && bubble.community ? Qt.tint(AppTheme.colors.surface, AppTheme.colors.hover)
                                                                     : AppTheme.colors.surface

        Icon {
            id: mark

            x: 12
            y: 9
            name: bubble.community ? "public" : "lock"
            size: 14
            color: bubble.community ? AppTheme.colors.inkSoft : AppTheme.colors.positive
        }
        StyledText {
            id: line

            x: mark.x + 14 + 6
            y: 8
            width: box.width - x - 12
            text: ThreadRules.threadLine(bubble.kind, ThreadRules.enterSends(), Qt.uiLanguage)
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        MouseArea {
            id: tap

            anchors.fill: parent
            enabled: bubble.community
            hoverEnabled: true
            cursorShape: bubble.community ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: ThreadRules.showCommunitySheet(bubble.bots, bubble.hasBots)
        }
    }
}
