import QtQuick
import Ravok.Design
import Ravok.Gallery

// The send button, the danger button and the loading rows.
Column {
    width: parent ? parent.width : 800
    spacing: 12

    PageTitle { text: "SEND AND DANGER BUTTONS" }
    Row {
        spacing: 16

        SendButton { canSend: true; sends: true }
        SendButton { canSend: false }
        DangerButton { text: "Delete server" }
        DangerButton { text: "Leave"; enabled: false }
    }
    PageTitle { text: "SKELETON ROWS" }
    Row {
        spacing: 24

        SkeletonRows { width: 380; count: 3 }
        SkeletonRows { width: 380; count: 4; dense: true }
    }
    PageTitle { text: "BACK-SWIPE EDGE (ITS CHILD ONLY ON THIS DESKTOP)" }
    BackSwipeEdge {
        width: 380
        height: 60
        enabled: true

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: AppTheme.colors.surface
            border.color: AppTheme.colors.line

            StyledText { anchors.centerIn: parent; text: "A full-screen page"; color: AppTheme.colors.inkSoft }
        }
    }
}
