import QtQuick
import Ravok.Design
import Ravok.Gallery

// A submenu sheet: the entry's label over its choices, the current one checked.
Column {
    Backdrop { id: rows }
    RowActionList {
        id: levels

        Component.onCompleted: {
            add({ label: "All messages", key: "level-all", checked: false })
            add({ label: "Only mentions", key: "level-mentions", checked: true, subtitle: "@you and your roles" })
            add({ label: "Nothing", key: "level-none", checked: false })
        }
    }
    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.submenuSheet(rows, "Notifications", levels)
    }
}
