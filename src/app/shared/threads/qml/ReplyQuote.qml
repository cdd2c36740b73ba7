pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// The quoted message inside a reply: an accent bar, the quoted author, the kind's icon and the
// one-line summary. A tap anywhere on it shows the quoted message in the thread.
Item {
    id: root

    property string authorId
    property string authorLabel
    property bool byMe: false
    property string icon
    property string line
    // The widest the quote may grow; the summary is cut to fit.
    property real maxWidth: 320

    // The shown author's name and width, from the author line when it is someone else.
    property string authorName
    property real authorWidth

    signal revealed()

    objectName: "reply-quote"
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 4
    Accessible.role: Accessible.Button
    Accessible.name: (root.byMe ? me.text : root.authorName) + ", " + root.line
    Accessible.description: qsTrId("chatShowTheMessage")

    Row {
        id: row

        y: 2
        spacing: 6

        Rectangle { width: 2; height: 14; radius: 1; color: AppTheme.colors.accent; anchors.verticalCenter: parent.verticalCenter }
        StyledText {
            id: me

            visible: root.byMe
            text: qsTrId("chatYou")
            textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
            color: AppTheme.colors.accentInk
        }
        // Only the author and icon the quote has are built (see MessageBubble).
        Repeater {
            model: root.byMe ? 0 : 1
            delegate: UserName {
                id: author

                userId: root.authorId
                fallback: root.authorLabel
                textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
                color: AppTheme.colors.accentInk
                onTextChanged: root.authorName = author.text
                onImplicitWidthChanged: root.authorWidth = author.implicitWidth
                Component.onCompleted: {
                    root.authorName = author.text
                    root.authorWidth = author.implicitWidth
                }
            }
        }
        Repeater {
            model: root.icon !== "" ? 1 : 0
            delegate: Icon {
                anchors.verticalCenter: parent?.verticalCenter
                name: root.icon
                size: 14
                color: AppTheme.colors.inkSoft
            }
        }
        StyledText {
            width: Math.max(0, Math.min(implicitWidth, root.maxWidth - (root.byMe ? me.implicitWidth : root.authorWidth)
                                                      - 14 - (root.icon !== "" ? 20 : 0)))
            text: root.line
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.revealed()
    }
}
