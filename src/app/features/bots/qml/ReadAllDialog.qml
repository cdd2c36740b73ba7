import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// The read-every-message question on its own: an answer closes it with that answer.
Item {
    id: root

    required property ReadAllModel viewModel

    objectName: "read-all-dialog"
    implicitWidth: 520
    implicitHeight: body.implicitHeight + 48

    ReadAllBody {
        id: body

        y: 24
        width: parent.width
        model: root.viewModel
    }
    Connections {
        target: root.viewModel

        function onAnswered(allow: bool) {
            OverlayPresenter.close(root, allow)
        }
    }
}
