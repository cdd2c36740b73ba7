pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The reactions under a message: one chip per emoji with its count (marked when it is the user's),
// and "Add reaction" while more may be added. A tap adds or takes back the user's reaction, the
// hover label tells who reacted (names fetched on the pointer's first entry where the thread has
// only counts), a long press lists everyone who reacted. Nothing at all without reactions.
Item {
    id: chips

    required property ReactionChipsModel model
    readonly property var entries: model.chipsIn(Qt.uiLanguage, model.revision)

    objectName: "reaction-chips"
    implicitWidth: holder.implicitWidth
    implicitHeight: holder.implicitHeight
    visible: entries.length > 0

    HoverHandler {
        enabled: chips.model.wantsNames
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onHoveredChanged: hovered ? chips.model.pointerEntered() : chips.model.pointerLeft()
    }
    // Most messages have no reactions: they make no chips at all.
    Column {
        id: holder

        width: chips.width

        Repeater {
            model: chips.entries.length > 0 ? 1 : 0

            Flow {
                width: chips.width
                spacing: 4

                Repeater {
                    model: chips.entries

                    Chip {
                        required property var modelData

                        objectName: "reaction-" + modelData.emoji
                        emoji: modelData.emoji
                        count: modelData.count
                        selected: modelData.selected
                        label: modelData.label
                        tooltip: modelData.tooltip
                        onClicked: chips.model.tap(modelData.emoji)
                        onPressAndHold: chips.model.showReactorsFrom(chips)
                    }
                }
                Chip {
                    objectName: "reaction-add"
                    visible: chips.model.more && chips.entries.length > 0
                    glyph: "add_reaction"
                    label: qsTrId("reactionAdd")
                    tooltip: label
                    onClicked: chips.model.pickMore(chips)
                }
            }
        }
    }

    component Chip: T.Button {
        id: chip

        property string emoji
        property string glyph
        property int count
        property string label
        property string tooltip
        property bool selected: false

        implicitHeight: 26
        implicitWidth: contentItem.implicitWidth + 16
        hoverEnabled: true
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: selected

        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight

            Row {
                anchors.centerIn: parent
                spacing: 4

                EmojiText {
                    visible: chip.emoji.length > 0
                    text: chip.emoji
                    size: 15
                    lineHeight: 1.2
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                StyledText {
                    visible: chip.emoji.length > 0
                    text: chip.count
                    textStyle: AppTheme.text.caption
                    color: chip.selected ? AppTheme.colors.accentInk : AppTheme.colors.inkSoft
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                Icon {
                    visible: chip.glyph.length > 0
                    name: chip.glyph
                    size: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        background: Rectangle {
            radius: height / 2
            color: chip.selected ? AppTheme.colors.accentSoft : (chip.hovered ? AppTheme.colors.hover : AppTheme.colors.raised)
            border.width: 1
            border.color: chip.selected ? AppTheme.colors.accent : AppTheme.colors.line
        }
        HoverLabelOnDemand {
            anchors.fill: parent
            text: chip.tooltip
            shown: chip.hovered
        }
    }
}
