import QtQuick
import Ravok.Design
import Ravok.Gallery

// The desktop menu of a message at the pointer: a caption, entries with icons, a subtitle, a
// submenu with check marks, and the destructive entry set apart.
Item {
    width: parent ? parent.width : 800
    height: 560

    Backdrop { id: rows }
    RowActionList {
        id: levels

        Component.onCompleted: {
            add({ label: "All messages", key: "level-all", checked: false })
            add({ label: "Only mentions", key: "level-mentions", checked: true })
            add({ label: "Nothing", key: "level-none", checked: false })
        }
    }
    RowActionList {
        id: actions

        Component.onCompleted: {
            add({ label: "Reply", icon: "reply", key: "message-menu-reply" })
            add({ label: "Copy text", icon: "content_copy", key: "message-menu-copy" })
            add({ label: "Mark as unread", icon: "mark_chat_unread_outlined", key: "message-menu-unread",
                  subtitle: "From this message on", dividerAfter: true })
            add({ label: "Notifications", icon: "notifications_outlined", key: "message-menu-level",
                  submenu: levels })
            add({ label: "Delete for everyone", icon: "delete_outline", key: "message-menu-delete",
                  destructive: true })
        }
    }
    Component {
        id: caption

        StyledText {
            leftPadding: 16
            topPadding: 6
            bottomPadding: 6
            text: "Message from Ada Lovelace"
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
        }
    }
    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.rowActions(rows, actions, Qt.point(260, 150), { caption: caption })
    }
}
