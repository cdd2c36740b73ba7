import QtQuick
import Ravok.Design
import Ravok.Gallery

// The actions sheet of a compact window: the header, the entries and the destructive one set apart.
Column {
    id: page

    Backdrop { id: rows }
    RowActionList {
        id: actions

        Component.onCompleted: {
            add({ label: "Reply", icon: "reply", key: "message-menu-reply" })
            add({ label: "Copy text", icon: "content_copy", key: "message-menu-copy" })
            add({ label: "Notifications", icon: "notifications_outlined", key: "message-menu-level",
                  submenu: actions, subtitle: "Only mentions" })
            add({ label: "Delete for everyone", icon: "delete_outline", key: "message-menu-delete",
                  destructive: true })
        }
    }
    Component {
        id: header

        Row {
            padding: 16
            spacing: 12

            InitialsAvatar { name: "Ada Lovelace" }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Ada Lovelace"
                textStyle: AppTheme.text.heading
            }
        }
    }
    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.rowActions(rows, actions, undefined, { header: header })
    }
}
