pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// "/voice/room": the room of the voice channel the user is in, over the whole window, with a way
// back while the router can go back. Once the session is down the page leaves by itself; during
// that one frame it shows the bare ground.
Rectangle {
    id: root

    required property VoiceChannelRoomPageModel viewModel

    objectName: "voice-room-page"
    color: AppTheme.colors.canvas

    IconButton {
        id: back

        objectName: "voice-room-back"
        visible: root.viewModel.hasBack
        glyph: "chevron_left"
        label: qsTrId("voiceRoomBack")
        onClicked: root.viewModel.back()
    }
    Repeater {
        model: root.viewModel.sessionUp && root.viewModel.room !== null ? 1 : 0

        delegate: VoiceRoomView {
            objectName: root.viewModel.roomKey
            width: root.width
            height: root.height
            viewModel: root.viewModel.room
            leading: root.viewModel.hasBack ? back : null
        }
    }
}
