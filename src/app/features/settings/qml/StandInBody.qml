import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// A category whose screens come with a later update.
Item {
    id: root

    required property StandInBodyModel viewModel

    StyledText {
        objectName: "settings-stand-in"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        text: root.viewModel.line
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
}
