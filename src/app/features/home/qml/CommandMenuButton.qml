import QtQuick
import Ravok.Design
import Ravok.Features.Home

// The pane headers' search button: asks the enclosing home shell to open the command menu; outside
// a shell it does nothing.
HeaderAction {
    id: button

    objectName: "command-menu-button"
    glyph: "search"
    tooltip: qsTrId("commandMenuSearch")
    active: false
    onClicked: CommandMenuIntent.raise(button)
}
