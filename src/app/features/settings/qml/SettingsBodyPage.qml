import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// A settings category as a page of its own (the one-pane list's entries): its body under an app
// bar with the category's title.
Rectangle {
    id: root

    required property SettingsBodyModel viewModel

    color: AppTheme.colors.canvas

    SettingsAppBar {
        id: bar

        width: parent.width
        title: root.viewModel.title
        onBack: root.viewModel.back()
    }
    Loader {
        id: body

        objectName: "settings-page-body"
        anchors.top: bar.bottom
        width: parent.width
        height: parent.height - bar.height
        Component.onCompleted: setSource(root.viewModel.view, { viewModel: root.viewModel })
    }
}
