pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// The line above the composer while a reply is written: "Replying to <name>" ("You" for one's own
// message) and the quoted message's one-line summary; the close button cancels the reply.
ComposerBar {
    id: root

    property string authorId
    property string authorLabel
    property bool byMe: false
    property string line

    objectName: "reply-bar"
    closeTooltip: qsTrId("chatCancelReply")
    // The line is the bar's own child (a component of this file could not be made by the bar's
    // loader, which lives in another file).
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 40
        y: 4 + (28 - height) / 2
        spacing: 6
        clip: true

        Icon { name: "reply"; size: 14; color: AppTheme.colors.inkSoft; anchors.verticalCenter: parent.verticalCenter }
        UserName {
            id: author

            visible: false
            userId: root.byMe ? "" : root.authorId
            fallback: root.authorLabel
        }
        StyledText {
            id: replying

            text: qsTrId("chatReplyingTo").arg(root.byMe ? qsTrId("chatYou") : author.shownName)
            textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
            color: AppTheme.colors.ink
            maximumLineCount: 1
        }
        StyledText {
            width: Math.max(0, root.width - 12 - 34 - 20 - replying.implicitWidth - 14)
            text: root.line
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
