import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Gates

// The small app a browser tab runs while another tab holds the device: the another-tab page alone,
// no router, themed after the system and in the system's language. The desktop never shows it.
ApplicationWindow {
    id: root

    required property AnotherTabViewModel viewModel

    objectName: "another-tab-window"
    title: "Ravok"
    width: 720
    height: 480
    visible: true
    color: AppTheme.colors.canvas

    AnotherTabPage {
        anchors.fill: parent
        viewModel: root.viewModel
    }
}
