import QtQuick
import Ravok.Design

// The card that tells the room someone started sharing: their avatar, the line, a LIVE badge on
// wide windows, "Watch" and a dismiss button. Compact, it takes the full width and the line may
// take two lines; wide, it is as wide as its content, at most 520.
Rectangle {
    id: root

    property string userId
    property string name
    property string text
    property bool compact: false

    signal watch()
    signal dismiss()

    readonly property real buttonHeight: compact ? 44 : 32
    readonly property real leftInset: 12
    readonly property real topInset: compact ? 4 : 8
    readonly property real rightInset: compact ? 4 : 6
    readonly property real avatarSize: compact ? 28 : 32
    readonly property real contentWidth: avatar.width + (compact ? 8 : 12) + line.implicitWidth
                                         + (compact ? 0 : 6 + live.implicitWidth) + (compact ? 6 : 8)
                                         + watchButton.width + dismissButton.width
    readonly property real maxWidth: compact ? (parent ? parent.width : 0) : 520

    objectName: "share-announcement:" + userId
    implicitWidth: compact ? maxWidth : Math.min(maxWidth, leftInset + contentWidth + rightInset)
    implicitHeight: Math.max(buttonHeight, line.height, avatarSize) + 2 * topInset
    radius: 12
    color: AppTheme.colors.raised
    border.width: 1
    border.color: AppTheme.colors.line
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.text

    Elevation {
        radius: 12
    }
    Row {
        id: cardRow

        x: root.leftInset
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - root.leftInset - root.rightInset

        UserAvatar {
            id: avatar

            anchors.verticalCenter: parent.verticalCenter
            userId: root.userId
            name: root.name
            size: root.avatarSize
            Accessible.ignored: true
        }
        Item {
            width: root.compact ? 8 : 12
            height: 1
        }
        StyledText {
            id: line

            objectName: "share-announcement-text"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, cardRow.width - avatar.width - (root.compact ? 8 : 12)
                                                    - (root.compact ? 0 : 6 + live.implicitWidth)
                                                    - (root.compact ? 6 : 8) - watchButton.width - dismissButton.width))
            text: root.text
            textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.small), 13, 1.2)
            color: AppTheme.colors.ink
            wrapMode: root.compact ? Text.Wrap : Text.NoWrap
            maximumLineCount: root.compact ? 2 : 1
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Item {
            visible: !root.compact
            width: 6
            height: 1
        }
        LiveBadge {
            id: live

            objectName: "share-announcement-live"
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.compact
            Accessible.ignored: true
        }
        Item {
            // In compact cards the buttons sit at the end of the full width.
            width: Math.max(root.compact ? 6 : 8, cardRow.width - avatar.width - (root.compact ? 8 : 12) - line.width
                            - (root.compact ? 0 : 6 + live.implicitWidth) - watchButton.width - dismissButton.width)
            height: 1
        }
        Rectangle {
            id: watchButton

            objectName: "share-announcement-watch"
            anchors.verticalCenter: parent.verticalCenter
            width: watchRow.implicitWidth + 24
            height: root.buttonHeight
            radius: 8
            color: watchTap.pressed ? AppTheme.colors.accentHover : AppTheme.colors.accent
            Accessible.role: Accessible.Button
            Accessible.name: qsTrId("shareAnnouncementWatch")

            signal clicked()
            onClicked: root.watch()

            Row {
                id: watchRow

                anchors.centerIn: parent
                spacing: 4

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play_arrow"
                    size: 16
                    color: AppTheme.colors.onAccent
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("shareAnnouncementWatch")
                    textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.body), 14, 1.2)
                    color: AppTheme.colors.onAccent
                    Accessible.ignored: true
                }
            }
            TapHandler {
                id: watchTap

                onTapped: watchButton.clicked()
            }
        }
        IconButton {
            id: dismissButton

            objectName: "share-announcement-dismiss"
            anchors.verticalCenter: parent.verticalCenter
            width: root.buttonHeight
            height: root.buttonHeight
            glyph: "close"
            glyphSize: root.compact ? 18 : 16
            label: qsTrId("shareAnnouncementDismiss")
            onClicked: root.dismiss()
        }
    }
}
