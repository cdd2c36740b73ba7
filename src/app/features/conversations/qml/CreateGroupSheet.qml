import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// "New group" in its sheet: closes with the new conversation's id.
CreateGroupDialog {
    id: root

    Connections {
        target: root.viewModel

        function onCloseRequested(value: var) {
            OverlayPresenter.close(root, value)
        }
    }
}
