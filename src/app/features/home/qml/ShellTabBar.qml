import QtQuick
import Ravok.Design
import Ravok.Features.Home

// The compact frame's bottom: the call strip and the voice bar while they are on, then the four
// tabs of equal width on the surface ground.
Column {
    id: root

    required property HomeShellViewModel viewModel

    objectName: "shell-tab-bar"

    Loader {
        // The call's own strip, given by the composition; tabs lie below it, so it takes no inset.
        id: callStrip

        objectName: "shell-call-strip-loaded"
        width: parent.width
        visible: root.viewModel.callStripShown && callStrip.item !== null
        Component.onCompleted: {
            if (root.viewModel.callStripModel !== null)
                callStrip.setSource(root.viewModel.callStripView,
                                    { model: root.viewModel.callStripModel, lowest: false })
        }
    }
    ShellFurnitureStrip {
        objectName: "shell-call-strip"
        width: parent.width
        visible: root.viewModel.callStripModel === null && root.viewModel.callStripShown
        glyph: "call"
        name: root.viewModel.callName
        openKey: "shell-call-strip-open"
        onOpenRequested: root.viewModel.returnToCall()
    }
    Loader {
        // The voice bar, given by the composition, under the call strip and without the inset.
        id: voiceBar

        objectName: "shell-voice-bar-loaded"
        width: parent.width
        visible: root.viewModel.voiceBarShown && voiceBar.item !== null
        Component.onCompleted: {
            if (root.viewModel.voiceBarModel !== null)
                voiceBar.setSource(root.viewModel.voiceBarView, { viewModel: root.viewModel.voiceBarModel })
        }
    }
    ShellFurnitureStrip {
        objectName: "shell-voice-bar"
        width: parent.width
        visible: root.viewModel.voiceBarModel === null && root.viewModel.voiceBarShown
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
            id: tabs

            anchors.fill: parent
            anchors.topMargin: 1

            TabDestination {
                objectName: "tab-0"
                branch: 0
                viewModel: root.viewModel
                glyph: "chat_bubble_outline"
                selectedGlyph: "chat_bubble"
            }
            TabDestination {
                objectName: "tab-1"
                branch: 1
                viewModel: root.viewModel
                glyph: "people_outline"
                selectedGlyph: "people"
            }
            TabDestination {
                objectName: "tab-2"
                branch: 2
                viewModel: root.viewModel
                glyph: "groups_outlined"
                selectedGlyph: "groups"
            }
            TabDestination {
                objectName: "tab-3"
                branch: 3
                viewModel: root.viewModel
                face: ownFace
            }
        }
    }
    // The glyph's loader makes the face, so it reaches the shell through the file's scope.
    // qmllint disable unqualified
    Component {
        id: ownFace

        UserAvatar {
            userId: root.viewModel.ownUserId
            name: root.viewModel.ownName
            size: 22
        }
    }
    // qmllint enable unqualified
}
