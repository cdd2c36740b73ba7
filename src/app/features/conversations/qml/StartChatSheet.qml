import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// Start chat in its sheet: closes with the user id, or with nothing for "Cancel".
StartChatBody {
    id: root

    width: 420

    Connections {
        target: root.viewModel

        function onCloseRequested(value: var) {
            OverlayPresenter.close(root, value)
        }
    }
}
