pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// A message's text with live links. The text is built as escaped rich text in C++ (a message's
// "<b>" shows as typed); links are in accentInk, the hovered one underlined. A click on a link opens
// it through its guard; a secondary click on a link opens "Open link" / "Copy link" at the pointer,
// a long press (mouse or finger) under the text, and neither opens the link (elsewhere the
// message's own menu takes them). Inside a thread's selection area, a mouse drag
// selects across messages: this text draws its own slice of the thread's selection. Where a
// user card host is present (`opensMembers`), a click on a user's mention chip asks for that
// user's card.
Item {
    id: root

    property string text
    // The text's mention runs from a thread's model, drawn as chips; undefined: the text alone.
    property var mentions
    property var textStyle: AppTheme.text.body
    property color color: AppTheme.colors.ink
    // The thread's selection area, and this message's row in the thread's model (none outside one).
    property ThreadSelectionArea area: null
    property int row: -1
    property bool opensMembers: false
    readonly property bool selecting: root.area !== null && root.area.active
    // Marks a message's text for the selection's drags.
    readonly property bool messageText: true

    // A click on a user's chip, at (x, y) of this item.
    signal memberOpened(string userId, real x, real y)

    // The offset in this text under a point of the item.
    function offsetAt(x, y) {
        return label.positionAt(x, y)
    }

    objectName: "link-text"
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    LinkTextModel {
        id: links

        text: root.text
        mentions: root.mentions
        accentInk: AppTheme.colors.accentInk
        opensMembers: root.opensMembers
    }
    ContextMenuRegion {
        anchors.fill: parent
        // Only a press on a link is the link's; elsewhere the message's own menu answers. Its long
        // press is the mouse area's own, which then lets go of the press without a click.
        claims: links.hasLinks ? (point) => links.addressOf(label.linkAt(point.x, point.y)).length > 0 : undefined
        opensOnLongPress: false
        handler: links.hasLinks ? (at, pressed) => links.showMenu(label.linkAt(pressed.x, pressed.y), root, at) : undefined

        TextEdit {
            id: label

            width: root.width
            readOnly: true
            selectByMouse: false
            activeFocusOnPress: false
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            text: links.html
            font: root.textStyle.font
            color: root.color
            selectionColor: AppTheme.colors.accentSoft
            selectedTextColor: root.color

            Connections {
                target: root.area ? root.area.selection : null
                function onChanged() { label.showSlice() }
            }
            function showSlice() {
                const selection = root.area ? root.area.selection : null
                const start = selection ? selection.sliceStart(root.row) : -1
                const end = selection ? selection.sliceEnd(root.row) : -1
                if (start >= 0 && end > start)
                    label.select(start, end)
                else
                    label.deselect()
            }
        }
        MouseArea {
            id: mouse

            property point pressedAt
            property bool overMember: false

            function follow(x, y) {
                const link = label.linkAt(x, y)
                links.hoverTarget(link)
                mouse.overMember = root.opensMembers && links.memberOf(link).length > 0
            }

            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            hoverEnabled: true
            preventStealing: root.selecting
            cursorShape: links.hovered >= 0 || mouse.overMember ? Qt.PointingHandCursor : (root.selecting ? Qt.IBeamCursor : Qt.ArrowCursor)
            pressAndHoldInterval: 500
            onEntered: mouse.follow(mouseX, mouseY)
            onPositionChanged: (event) => {
                mouse.follow(event.x, event.y)
                if (pressed && root.selecting)
                    root.area.dragTo(mapToItem(null, event.x, event.y))
            }
            onExited: {
                links.hoverTarget("")
                mouse.overMember = false
            }
            onPressed: (event) => {
                pressedAt = Qt.point(event.x, event.y)
                if (root.selecting)
                    root.area.pressAt(root.row, label.positionAt(event.x, event.y))
            }
            onPressAndHold: (event) => {
                const link = label.linkAt(event.x, event.y)
                if (link.length > 0)
                    links.showMenu(link, root, undefined)
            }
            onClicked: (event) => {
                const link = label.linkAt(event.x, event.y)
                if (link.length === 0 || Math.abs(event.x - pressedAt.x) >= 4 || Math.abs(event.y - pressedAt.y) >= 4)
                    return
                const member = links.memberOf(link)
                if (member.length > 0)
                    root.memberOpened(member, event.x, event.y)
                else
                    links.open(link, root)
            }
        }
    }
}
