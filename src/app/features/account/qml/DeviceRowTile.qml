import QtQuick
import Ravok.Design

// One device of the account: the platform icon (or `leadingItem`), the platform label over the
// added date, and the "This device" chip on the current device when `showCurrentMark` is set.
DesignRow {
    id: tile

    required property var device
    property bool showCurrentMark: true
    property Item leadingItem: null

    objectName: "device_row_" + tile.device.id
    title: tile.device.title
    subtitle: tile.device.subtitle
    leading: tile.leadingItem ? tile.leadingItem : platformIcon
    trailing: tile.showCurrentMark && tile.device.current ? currentMark : null

    Icon {
        id: platformIcon

        visible: !tile.leadingItem
        name: tile.device.icon
        size: 24
    }
    DesignChip {
        id: currentMark

        objectName: "device-row-this-device"
        visible: tile.showCurrentMark && tile.device.current
        text: qsTrId("accountThisDevice")
    }
}
