pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// Who becomes the server's owner: one row per member; a tap closes the picker with the member's id.
Column {
    id: root

    property string heading
    property string line
    // [{userId, name, handle}]
    property var candidates: []

    width: parent ? parent.width : 420
    topPadding: 16
    bottomPadding: 16

    StyledText {
        x: 24
        width: root.width - 48
        text: root.heading
        textStyle: AppTheme.text.title
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }
    StyledText {
        x: 24
        width: root.width - 48
        topPadding: 4
        bottomPadding: 8
        text: root.line
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    Repeater {
        model: root.candidates.length

        DesignRow {
            id: row

            required property int index
            readonly property var candidate: root.candidates[index]

            objectName: "delete-account-candidate-" + candidate.userId
            width: root.width
            tappable: true
            onTapped: OverlayPresenter.close(root, row.candidate.userId)
            leading: UserAvatar {
                userId: row.candidate.userId
                name: row.candidate.name
                size: 28
            }
            title: nameSource.shownName
            subtitle: row.candidate.handle

            UserName {
                id: nameSource

                visible: false
                userId: row.candidate.userId
                fallback: row.candidate.name
            }
        }
    }
}
