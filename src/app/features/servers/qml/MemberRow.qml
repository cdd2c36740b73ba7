import QtQuick
import Ravok.Design

// One member in the list: the face (24 points dense, 32 otherwise), the name in the colour of the
// member's highest coloured role with " (you)" on the caller's own row, the handle under it, and
// the owner tag, the bot tag or a bot's read-all eye at the end. Inside a selection scope it is
// picked by the primary modifier or Shift; a plain click opens the member's card at the row, a
// secondary click at the pointer.
SelectableRow {
    id: root

    property string name
    property string handle
    property string nameColor
    property bool own: false
    property string owner
    property bool bot: false
    property bool readAll: false
    property bool dense: false
    property bool divider: false
    // A friend's presence dot (`Presence`), none for anyone else.
    property int presence: Presence.None

    signal opened(Item item, bool atPointer, real x, real y)

    objectName: itemId
    implicitHeight: design.implicitHeight

    onActivated: root.opened(design, false, 0, 0)

    DesignRow {
        id: design

        width: root.width
        dense: root.dense
        divider: root.divider && !root.dense
        title: root.own ? root.name + qsTrId("membersYou") : root.name
        titleColor: root.nameColor !== "" ? root.nameColor : AppTheme.colors.ink
        subtitle: root.handle
        minHeight: root.handle === "" ? (root.dense ? 34 : 56) : undefined
        selected: root.selected
        tappable: true
        onTapped: (modifiers) => root.tap(modifiers)
        leading: UserAvatar {
            userId: root.itemId
            name: root.name
            size: root.dense ? 24 : 32
            dot: root.presence
        }
        trailing: Row {
            spacing: 6

            RoleTag {
                visible: root.owner !== ""
                name: root.owner
            }
            BotTag {
                visible: root.bot
            }
            ReadAllEye {
                visible: root.readAll
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => root.opened(design, true, point.position.x, point.position.y)
    }
}
