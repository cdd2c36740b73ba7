import QtQuick
import Ravok.Design

// One role on the ladder: its name in its colour (with the "Bot role" tag), the holder count
// (and the read-only line), a disc of its colour or a robot for a bot's role, and a drag handle
// or a lock. A tap opens the role; a secondary click, Shift+F10 or the menu key opens its menu.
// Dragging the handle moves the row's content; the drop reports the slot before the row left.
Item {
    id: root

    property var row: ({})
    property int rowIndex: -1
    property int rowCount: 0

    signal opened()
    signal menuAsked(Item item)
    signal dropped(int from, int to)

    objectName: row.key !== undefined ? row.key : ""
    implicitHeight: design.implicitHeight

    DesignRow {
        id: design

        width: parent.width
        title: root.row.title !== undefined ? root.row.title : ""
        subtitle: root.row.subtitle !== undefined ? root.row.subtitle : ""
        titleColor: root.row.color ? root.row.color : AppTheme.colors.ink
        selected: root.row.selected === true
        tappable: true
        dense: true
        onTapped: root.opened()
        Keys.onPressed: (event) => {
            if ((event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) || event.key === Qt.Key_Menu) {
                event.accepted = true
                root.menuAsked(design)
            }
        }
        leading: Item {
            implicitWidth: 24
            implicitHeight: 24

            Rectangle {
                anchors.fill: parent
                visible: root.row.botRole !== true
                radius: 12
                color: root.row.color ? root.row.color : "transparent"
                border.width: root.row.color ? 0 : 1
                border.color: AppTheme.colors.line
            }
            Icon {
                anchors.centerIn: parent
                visible: root.row.botRole === true
                name: "smart_toy"
                size: 20
                color: root.row.color ? root.row.color : AppTheme.colors.inkSoft
            }
        }
        trailing: Row {
            spacing: 6

            RoleTag {
                visible: root.row.botRole === true
                name: qsTrId("roleBotRole")
            }
            Icon {
                objectName: "role-lock"
                visible: root.row.readOnly === true
                name: "lock_outlined"
                size: 16
            }
            Icon {
                id: handle

                objectName: "role-handle"
                visible: root.row.draggable === true && root.rowIndex >= 0
                name: "drag_indicator"
                size: 20

                DragHandler {
                    id: drag

                    target: design
                    xAxis.enabled: false
                    onActiveChanged: {
                        if (drag.active)
                            return
                        const h = design.height
                        const centre = design.y + h / 2 + root.rowIndex * h
                        let slot = Math.max(0, Math.min(root.rowCount - 1, Math.floor(centre / h)))
                        if (slot > root.rowIndex)
                            slot += 1
                        design.y = 0
                        root.dropped(root.rowIndex, slot)
                    }
                }
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.menuAsked(design)
    }
}
