pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// The language: the system's, English or Turkish.
Flickable {
    id: root

    required property LanguageSettingsModel viewModel

    contentHeight: rows.height + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: rows

        y: 8
        width: root.width

        Repeater {
            model: root.viewModel.choices.length

            ChoiceRow {
                required property int index
                readonly property var option: root.viewModel.choices[index]

                objectName: option.key
                width: rows.width
                title: option.label
                chosen: option.selected
                onTapped: root.viewModel.choose(index)
            }
        }
    }
}
