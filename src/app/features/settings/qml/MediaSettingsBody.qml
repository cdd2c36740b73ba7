pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// Auto-download of received media: Never, Wi-Fi only or Always, and what it does not govern.
Flickable {
    id: root

    required property MediaSettingsModel viewModel

    contentHeight: rows.height + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: rows

        y: 8
        width: root.width

        StyledText {
            x: 16
            width: parent.width - 32
            topPadding: 8
            bottomPadding: 8
            text: root.viewModel.heading
            textStyle: AppTheme.text.smallStrong
            color: AppTheme.colors.ink
            wrapMode: Text.Wrap
        }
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
        StyledText {
            objectName: "auto_download_note"
            x: 16
            width: parent.width - 32
            topPadding: 12
            text: root.viewModel.note
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
    }
}
