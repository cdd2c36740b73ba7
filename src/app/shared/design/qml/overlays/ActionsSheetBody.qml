import QtQuick
import Ravok.Design

// The column of an actions sheet (header, caption, slot, entries, footer) or of a submenu sheet
// (the entry's label as a section label over its submenu's rows).
Column {
    id: body

    required property RowActionsRequest request

    SectionLabel {
        width: parent.width
        visible: body.request.title.length > 0
        text: body.request.title
    }
    Repeater {
        model: body.request.model
        delegate: ActionsSheetRow {}
        onItemAdded: (index, item) => {
            const row = item
            row.owner = body.request.model
            row.width = Qt.binding(() => body.width)
            row.chosen.connect(() => body.request.choose(body.request.model, row.index))
        }
    }
}
