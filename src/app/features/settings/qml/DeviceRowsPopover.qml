pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// A device field's list: "System default" first where it applies, then each device; a row closes
// the popover with its id.
PopoverPadding {
    id: root

    required property string title
    // [{key, label, ticked, id}]
    required property var rows

    PopoverHeading {
        width: root.width
        text: root.title
        Accessible.role: Accessible.Heading
    }
    Repeater {
        model: root.rows

        delegate: PopoverRow {
            id: row

            required property var modelData

            objectName: row.modelData.key
            width: root.width
            title: row.modelData.label
            selected: row.modelData.ticked
            autofocus: row.modelData.ticked
            onClicked: OverlayPresenter.closePopover(row, { id: row.modelData.id })
        }
    }
}
