import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// "/settings": below 720 logical pixels the list (each entry pushes its page), from 720 the
// workspace of categories with the chosen body beside them; the feedback, sign-out and
// delete-account rows below the categories in both.
Rectangle {
    id: root

    required property SettingsPageViewModel viewModel

    color: AppTheme.colors.canvas
    // The shell's page can lose its model first while it is torn down.
    onWidthChanged: if (root.viewModel) root.viewModel.setWidth(width)
    Component.onCompleted: {
        root.viewModel.setWidth(width)
        form.load()
    }

    Loader {
        id: form

        function load() {
            setSource(root.viewModel.twoPane ? Qt.resolvedUrl("SettingsWorkspace.qml") : Qt.resolvedUrl("SettingsList.qml"),
                      { viewModel: root.viewModel })
        }

        anchors.fill: parent
    }
    Connections {
        target: root.viewModel

        function onLayoutChanged() {
            form.load()
        }
    }
}
