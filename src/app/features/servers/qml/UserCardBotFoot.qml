import QtQuick
import Ravok.Design
import Ravok.Bots

// A bot's commands at the foot of its user card. "All N commands" closes the card first; the
// profile that lists every command opens after it.
Item {
    id: root

    required property BotCommandsFootModel model
    // RowActionStyle: 0 menu, 1 sheet.
    property int style: 0

    objectName: "user-card-bot-foot"
    width: 280
    visible: root.model.shown
    implicitHeight: root.model.shown ? foot.implicitHeight + (root.style === 0 ? 8 : 12) : 0

    BotCommandsFoot {
        id: foot

        x: 16
        width: root.width - 32
        model: root.model
        style: root.style
    }
    Connections {
        target: root.model

        function onAllRequested() {
            OverlayPresenter.close(root, undefined)
        }
    }
}
