import QtQuick
import Ravok.Design
import Ravok.Gallery

// Design rows in both densities: read and unread, selected, with dividers, a focus ring, a row
// with its hover strip as the mouse shows it, and the role tag and status dot.
Row {
    id: page

    width: parent ? parent.width : 1000
    spacing: 24

    Column {
        width: 460

        PageTitle { text: "DENSE ROWS" }
        DesignRow {
            width: parent.width
            dense: true
            title: "Ada Lovelace"
            subtitle: "See you at the lecture tomorrow"
            unread: true
            tappable: true
            leading: UserAvatar { userId: "ada"; name: "Ada Lovelace"; size: 32 }
            trailing: CountBadge { count: 3 }
        }
        DesignRow {
            width: parent.width
            dense: true
            selected: true
            title: "İsmail Çelik"
            subtitle: "Tamam, yarın görüşürüz"
            unread: false
            tappable: true
            leading: UserAvatar { userId: "ismail"; name: "İsmail Çelik"; size: 32 }
            trailing: StyledText { text: "09:41"; textStyle: AppTheme.text.caption; color: AppTheme.colors.inkFaint }
        }
        DesignRow {
            width: parent.width
            dense: true
            title: "Grace Hopper"
            subtitle: "The compiler works now"
            unread: false
            tappable: true
            leading: UserAvatar { userId: "grace"; name: "Grace Hopper"; size: 32 }
            trailing: StyledText { text: "Mon"; textStyle: AppTheme.text.caption; color: AppTheme.colors.inkFaint }

            // As the mouse shows it: the strip over the faded time.
            Rectangle {
                anchors.fill: parent
                z: -1
                color: AppTheme.colors.hover
            }
            RowHoverActions {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: true
                glyphs: [{ index: 0, icon: "reply", label: "Reply", key: "row-reply", destructive: false },
                         { index: 1, icon: "notifications_off_outlined", label: "Mute", key: "row-mute", destructive: false }]
                ground: Qt.tint(AppTheme.colors.canvas, AppTheme.colors.hover)
            }
        }
        DesignRow {
            width: parent.width
            dense: true
            divider: true
            title: "general"
            tappable: true
            focus: true
            leading: Icon { name: "tag"; size: 18 }
            Component.onCompleted: forceActiveFocus(Qt.TabFocusReason)
        }
        DesignRow {
            width: parent.width
            dense: true
            divider: true
            title: "announcements"
            leading: Icon { name: "campaign_outlined"; size: 18 }
            trailing: StatusDot { diameter: 8 }
        }
        PageTitle { text: "ROLE TAG AND STATUS DOT" }
        Row {
            spacing: 8

            RoleTag { name: "Moderator" }
            RoleTag { name: "Yönetici" }
            StatusDot { anchors.verticalCenter: parent.verticalCenter; diameter: 10 }
            StatusDot { anchors.verticalCenter: parent.verticalCenter; diameter: 10; dotColor: AppTheme.colors.positive }
            StatusDot { anchors.verticalCenter: parent.verticalCenter; diameter: 10; dotColor: AppTheme.colors.danger }
        }
    }
    Column {
        width: 460

        PageTitle { text: "ROOMY ROWS" }
        DesignRow {
            width: parent.width
            title: "Şule Yıldız"
            subtitle: "Fotoğrafları gönderdim, bakar mısın?"
            unread: true
            divider: true
            tappable: true
            leading: UserAvatar { userId: "sule"; name: "Şule Yıldız"; size: 44 }
            trailing: CountBadge { count: 120 }
        }
        DesignRow {
            width: parent.width
            title: "Analytical Engine club"
            subtitle: "Ada: the punched cards arrived"
            unread: false
            divider: true
            tappable: true
            leading: UserAvatar { userId: "ada"; name: "Analytical Engine club"; size: 44 }
            trailing: StyledText { text: "Yesterday"; textStyle: AppTheme.text.caption; color: AppTheme.colors.inkFaint }
        }
        DesignRow {
            width: parent.width
            title: "No notion of unread"
            subtitle: "The title keeps its own weight"
            divider: true
            leading: Icon { name: "info_outline"; size: 24 }
        }
        DesignRow {
            width: parent.width
            title: "Without a subtitle"
            selected: true
            leading: Icon { name: "person_outline"; size: 24 }
            trailing: RoleTag { name: "Owner" }
        }
    }
}
