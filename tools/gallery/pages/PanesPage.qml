import QtQuick
import Ravok.Design
import Ravok.Gallery

// Context panes: one floating over the right edge of a chat (shadow, Close, its heading focused),
// and one docked as a third column.
Row {
    id: page

    width: parent ? parent.width : 1000
    height: 600
    spacing: 24

    Rectangle {
        width: 620
        height: 560
        color: AppTheme.colors.canvas
        border.color: AppTheme.colors.line

        PaneScope {
            anchors.fill: parent

            PaneHeader { width: parent.width; title: "Analytical Engine club"; subtitle: "5 members"
                leading: UserAvatar { userId: "ada"; name: "Analytical Engine club"; size: 32 }
                HeaderAction { glyph: "info_outline"; tooltip: "Group info"; active: true }
            }
            Column {
                y: 80
                x: 16
                spacing: 12

                Repeater {
                    model: ["The punched cards arrived.", "Great, let's try the loom tonight.", "Bring the notes on Bernoulli numbers!"]

                    StyledText {
                        required property string modelData
                        text: modelData
                    }
                }
            }
        }
        ContextPane {
            anchors.right: parent.right
            y: 1
            height: parent.height - 2
            docked: false

            ContextPaneHeading { id: heading; width: 240; title: "Group info"; subtitle: "5 members" }
            ListView {
                y: heading.height
                width: 240
                height: 400
                model: [["ada", "Ada Lovelace", "Owner"], ["grace", "Grace Hopper", ""], ["ismail", "İsmail Çelik", ""],
                        ["sule", "Şule Yıldız", "Moderator"]]
                PaneScope.tracks: true
                delegate: DesignRow {
                    id: member

                    required property var modelData
                    width: 240
                    dense: true
                    title: modelData[1]
                    tappable: true
                    leading: UserAvatar { userId: member.modelData[0]; name: member.modelData[1]; size: 28 }
                    trailing: RoleTag { visible: member.modelData[2].length > 0; name: member.modelData[2] }
                }
            }
        }
    }
    Rectangle {
        width: 242
        height: 560
        color: AppTheme.colors.canvas
        border.color: AppTheme.colors.line

        ContextPane {
            x: 1
            y: 1
            height: parent.height - 2
            docked: true

            ContextPaneHeading { width: 240; compact: true; title: "Readers" }
        }
    }
}
