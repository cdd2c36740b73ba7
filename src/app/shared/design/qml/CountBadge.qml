import QtQuick
import Ravok.Design

// The unread or mention count pill, "99+" from 100; screen readers hear the whole count.
Rectangle {
    id: root

    property int count
    property int tone: BadgeTone.Personal
    readonly property string shownText: DesignLabels.countText(count)
    readonly property string spokenLabel: qsTrId("badgeUnread").arg(count)

    implicitHeight: 20
    implicitWidth: Math.max(20, label.implicitWidth + 12)
    radius: 6
    color: tone === BadgeTone.Personal ? AppTheme.colors.badge : AppTheme.colors.tagSoft
    Accessible.role: Accessible.StaticText
    Accessible.name: spokenLabel

    StyledText {
        id: label

        anchors.centerIn: parent
        text: root.shownText
        textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.caption), 12, 1)
        color: root.tone === BadgeTone.Personal ? AppTheme.colors.onBadge : AppTheme.colors.tagInk
        Accessible.ignored: true
    }
}
