pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// The theme: System, Light or Dark.
Flickable {
    id: root

    required property AppearanceSettingsModel viewModel

    contentHeight: rows.height + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: rows

        y: 8
        width: root.width

        Repeater {
            model: root.viewModel.options.length

            ChoiceRow {
                required property int index
                readonly property var option: root.viewModel.options[index]

                objectName: option.key
                width: rows.width
                title: option.label
                description: option.description
                icon: option.icon
                chosen: option.selected
                onTapped: root.viewModel.choose(index)
            }
        }
    }
}
