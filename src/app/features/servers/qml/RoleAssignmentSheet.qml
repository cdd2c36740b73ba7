pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The roles one member holds among those the caller may hand out: "Roles — <name>", then a box per
// role in its colour, or "No roles you can hand out.". A box shows what the server holds: a tick
// asks, and the box turns once the members are read again.
Column {
    id: root

    required property RoleAssignmentModel viewModel

    objectName: "role-assignment-sheet"
    width: 420

    SectionLabel {
        width: parent.width
        text: root.viewModel.title
    }
    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.colors.line
    }
    StyledText {
        objectName: "role-assignment-none"
        width: parent.width
        visible: root.viewModel.rows.length === 0
        padding: 24
        text: qsTrId("memberRolesNone")
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    Repeater {
        model: root.viewModel.rows

        delegate: Item {
            id: entry

            required property var modelData

            width: root.width
            height: 48

            DesignCheckBox {
                objectName: entry.modelData.key
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                checked: entry.modelData.held
                onToggled: {
                    const wish = checked
                    checked = Qt.binding(() => entry.modelData.held)
                    root.viewModel.toggle(entry.modelData.roleId, wish)
                }
            }
            StyledText {
                x: 56
                width: parent.width - x - 16
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.name
                color: entry.modelData.color !== "" ? entry.modelData.color : AppTheme.colors.ink
                elide: Text.ElideRight
            }
        }
    }
}
