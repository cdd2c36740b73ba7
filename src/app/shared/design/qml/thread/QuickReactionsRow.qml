pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The six quick reactions that a message's choice offers, and "Add reaction" while more may be
// added. In the reaction popover a pick closes it with the emoji ("" for more); in an actions sheet
// a pick closes the sheet first and then reacts.
Row {
    id: row

    required property ReactionTarget target
    property bool inPopover: false
    // The message whose sheet this stands in (for the full picker after the sheet closed).
    property Item opener: null

    function pick(emoji) {
        if (row.inPopover) {
            OverlayPresenter.closePopover(row, emoji)
            return
        }
        const target = row.target
        OverlayPresenter.close(row)
        if (emoji.length > 0)
            target.pick(emoji)
        else if (row.opener)
            target.pickMore(row.opener)
    }

    objectName: "quick-reactions"
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6

    Repeater {
        model: row.target.cellsIn(Qt.uiLanguage)

        ReactionCell {
            required property var modelData

            objectName: "quick-reaction-" + modelData.emoji
            emoji: modelData.emoji
            selected: modelData.selected
            label: modelData.label
            onClicked: row.pick(modelData.emoji)
        }
    }
    ReactionCell {
        objectName: "quick-reaction-more"
        visible: row.target.more
        glyph: "add"
        label: qsTrId("reactionAdd")
        onClicked: row.pick("")
    }

    component ReactionCell: T.Button {
        id: cell

        property string emoji
        property string glyph
        property string label
        property bool selected: false

        implicitWidth: 40
        implicitHeight: 40
        hoverEnabled: true
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: selected

        contentItem: Item {
            EmojiText {
                anchors.centerIn: parent
                visible: cell.emoji.length > 0
                text: cell.emoji
                size: 22
                lineHeight: 1.2
                Accessible.ignored: true
            }
            Icon {
                anchors.centerIn: parent
                visible: cell.glyph.length > 0
                name: cell.glyph
                size: 20
                color: AppTheme.colors.inkSoft
            }
        }
        background: Rectangle {
            radius: 20
            color: cell.selected ? AppTheme.colors.accentSoft : (cell.hovered ? AppTheme.colors.hover : "transparent")
        }
        HoverLabel {
            text: cell.label
            visible: cell.hovered
        }
    }
}
