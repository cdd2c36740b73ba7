import QtQuick
import Ravok.Design
import Ravok.Gallery

// Every colour token of the current set, the avatar lists and the shadow lists.
Column {
    id: root

    readonly property var tokens: ["canvas", "surface", "raised", "hover", "line", "ink", "inkSoft", "inkFaint",
        "accent", "accentHover", "accentSoft", "onAccent", "accentInk", "bubbleMine", "bubbleMineInk", "bubbleTheirs",
        "bubbleTheirsInk", "clear", "positive", "caution", "cautionSoft", "cautionInk", "danger", "dangerSoft",
        "dangerInk", "mentionSoft", "mentionInk", "tagSoft", "tagInk", "badge", "onBadge", "initialsGround",
        "initialsInk", "scrim"]

    spacing: 8

    PageTitle { text: "COLOURS" }
    Flow {
        width: root.width
        spacing: 10

        Repeater {
            model: root.tokens

            Column {
                required property string modelData

                width: 118
                spacing: 4

                Rectangle {
                    width: 118
                    height: 40
                    radius: 8
                    color: AppTheme.colors[parent.modelData]
                    border.width: 1
                    border.color: AppTheme.colors.line
                }
                StyledText {
                    width: 118
                    text: parent.modelData
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.inkSoft
                    elide: Text.ElideRight
                }
            }
        }
    }
    PageTitle { text: "AVATAR GROUNDS AND INKS" }
    Row {
        spacing: 10

        Repeater {
            model: 5

            Rectangle {
                required property int index

                width: 48
                height: 48
                radius: 10
                color: AppTheme.colors.avatarGround(index)

                StyledText {
                    anchors.centerIn: parent
                    text: "Aa"
                    textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                    color: AppTheme.colors.avatarInk(parent.index)
                }
            }
        }
    }
    PageTitle { text: "SHADOWS" }
    Repeater {
        model: [["shadowLow", AppTheme.colors.shadowLow], ["shadowMid", AppTheme.colors.shadowMid],
            ["shadowHigh", AppTheme.colors.shadowHigh]]

        StyledText {
            required property var modelData

            text: modelData[0] + ": " + modelData[1].map(s => s.color + " (" + s.offsetX + ", " + s.offsetY + ") blur "
                + s.blur + " spread " + s.spread).join("; ")
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
        }
    }
}
