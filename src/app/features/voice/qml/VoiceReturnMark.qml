import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// The rail's square for the voice channel the user is in: accent tint with a speaker while all is
// well, warning tint while lost, closed or sharing, a LIVE dot while someone shares; a click goes
// back to the channel, or rejoins a lost one. Not a button once the channel was deleted.
Rectangle {
    id: root

    required property VoiceReturnMarkViewModel viewModel

    objectName: "voice-return-mark"
    visible: root.viewModel.shown
    width: 44
    height: 44
    radius: 8
    color: root.viewModel.warns ? AppTheme.colors.cautionSoft : AppTheme.colors.accentSoft
    Accessible.role: root.viewModel.isButton ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.viewModel.spokenLabel
    Accessible.onPressAction: root.viewModel.activate()

    signal clicked()
    onClicked: root.viewModel.activate()

    Icon {
        objectName: "voice-return-glyph"
        anchors.centerIn: parent
        name: root.viewModel.glyph
        size: 20
        color: root.viewModel.warns ? AppTheme.colors.cautionInk : AppTheme.colors.positive
    }
    SharerDot {
        objectName: "voice-return-live"
        x: root.width - width - 6
        y: 6
        visible: root.viewModel.live
        label: qsTrId("voiceMarkLive")
    }
    HoverHandler {
        id: hover

        cursorShape: root.viewModel.isButton ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: root.viewModel.isButton
        onTapped: root.clicked()
    }
    HoverLabelOnDemand {
        anchors.fill: parent
        text: root.viewModel.tooltip
        shown: hover.hovered
        delay: 400
    }
}
