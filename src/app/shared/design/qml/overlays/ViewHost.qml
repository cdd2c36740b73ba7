import QtQuick
import Ravok.Design

// Hosts the view a builder, caption, slot, footer or header draws for one row of a row-actions
// model, at the view's own height and the host's width.
Item {
    id: host

    property RowActionsModel owner: null
    property int row: -1
    property Item view: null

    implicitWidth: view ? view.implicitWidth : 0
    implicitHeight: view ? view.implicitHeight : 0

    function build() {
        if (view || !owner || row < 0)
            return
        view = owner.createView(row, host)
        if (view)
            view.width = Qt.binding(() => host.width)
    }

    onOwnerChanged: build()
    onRowChanged: build()
    Component.onCompleted: build()
}
