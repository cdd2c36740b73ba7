import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// One entry of the member list: a section's label (the bots' with its add button), the read-all
// legend, or a member's row. The members page and the workspace's members pane both draw it.
Item {
    id: entry

    required property string kind
    required property string key
    required property string label
    required property bool addBot
    required property string name
    required property string handle
    required property string nameColor
    required property bool own
    required property string owner
    required property bool bot
    required property bool readAll
    required property bool divider
    required property int presence
    property bool dense: false

    signal opened(string userId, Item item, bool atPointer, real x, real y)
    signal addBotRequested()

    height: entry.kind === "section" ? section.implicitHeight
            : entry.kind === "legend" ? legend.implicitHeight + 18 : row.implicitHeight

    SectionLabel {
        id: section

        width: parent.width
        visible: entry.kind === "section"
        dense: entry.dense
        text: entry.label
        trailing: IconButton {
            objectName: entry.addBot ? "bots-section-add" : ""
            visible: entry.addBot
            glyph: "add"
            glyphSize: 16
            width: 24
            height: 24
            label: qsTrId("membersAddBot")
            onClicked: entry.addBotRequested()
        }
    }
    ReadAllKey {
        id: legend

        x: entry.dense ? 8 : 16
        y: 6
        visible: entry.kind === "legend"
    }
    MemberRow {
        id: row

        width: parent.width
        visible: entry.kind === "member"
        itemId: entry.kind === "member" ? entry.key : ""
        name: entry.name
        handle: entry.handle
        nameColor: entry.nameColor
        own: entry.own
        owner: entry.owner
        bot: entry.bot
        readAll: entry.readAll
        dense: entry.dense
        divider: entry.divider
        presence: entry.presence
        onOpened: (item, atPointer, x, y) => entry.opened(entry.key, item, atPointer, x, y)
    }
}
