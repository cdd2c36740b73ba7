import QtQuick
import Ravok.Design
import Ravok.Features.Sample

// A feature view as every screen is built: its typed view model as a required initial property,
// the design system's controls, and bindings only. It fills what it is placed in (the harness's
// window in tests).
Item {
    id: root

    required property SampleViewModel viewModel

    Column {
        anchors.centerIn: parent
        spacing: 12

        StyledText {
            objectName: "sample-title"
            text: root.viewModel.title
            textStyle: AppTheme.text.title
        }
        FilledButton {
            objectName: "sample-send"
            text: root.viewModel.sendLabel
            onClicked: root.viewModel.send()
        }
    }
}
