import QtQuick
import Ravok.Design
import Ravok.Features.Home

// The compact frame's bottom: the call strip and the voice bar while they are on, then the four
// tabs of equal width on the surface ground.
Column {
    id: root

    required property HomeShellViewModel viewModel

    objectName: "shell-tab-bar"

    ShellFurnitureStrip {
        objectName: "shell-call-strip"
        width: parent.width
        visible: root.viewModel.callStripShown
        glyph: "call"
        name: root.viewModel.callName
        openKey: "shell-call-strip-open"
        onOpenRequested: root.viewModel.returnToCall()
    }
    ShellFurnitureStrip {
        objectName: "shell-voice-bar"
        width: parent.width
        visible: root.viewModel.voiceBarShown
        glyph: "headset_mic"
        name: root.viewModel.voiceName
        openKey: "shell-voice-bar-open"
        onOpenRequested: root.viewModel.revealVoice()
    }
    Rectangle {
        width: parent.width
        height: 64
        color: AppTheme.colors.surface

        Rectangle {
            width: parent.width
            height: 1
            color: AppTheme.colors.line
        }
        Row {
            anchors.fill: parent
            anchors.topMargin: 1

            Repeater {
                model: 4

                delegate: ShellDestination {
                    id: tab

                    required property int index
                    readonly property var glyphs: [["chat_bubble_outline", "chat_bubble"], ["people_outline", "people"],
                                                   ["groups_outlined", "groups"], ["", ""]]

                    objectName: "tab-" + index
                    width: parent.width / 4
                    variant: NavVariant.Tab
                    label: root.viewModel.tabLabel(index)
                    glyph: glyphs[index][0]
                    selectedGlyph: glyphs[index][1]
                    selected: root.viewModel.currentBranch === index
                    count: index < 3 ? root.viewModel.counts[index] : 0
                    face: index === 3 ? ownFace : null
                    onClicked: root.viewModel.go(index)
                }
            }
        }
    }
    Component {
        id: ownFace

        UserAvatar {
            userId: root.viewModel.ownUserId
            name: root.viewModel.ownName
            size: 22
        }
    }
}
