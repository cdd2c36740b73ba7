import QtQuick
import Ravok.Design

// One row of a list under a SelectionScope: tells its content whether the row is picked
// (`selected`) and routes its clicks through the scope (`tap(modifiers)`): Shift extends, the
// primary modifier toggles, a plain click emits `activated`. Outside any scope it is never
// selected and a tap is its own action.
Item {
    id: row

    required property string itemId
    signal activated()

    readonly property SelectionScope scope: SelectionScope.scope
    readonly property bool selected: scope !== null && scope.controller !== null
                                     && scope.controller.count >= 0 && scope.controller.contains(itemId)

    function tap(modifiers) {
        if (scope !== null && scope.click(itemId, modifiers ?? Qt.NoModifier))
            return
        activated()
    }

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
