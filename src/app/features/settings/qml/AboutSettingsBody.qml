pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// The legal pages, the version and the newest release notes.
Flickable {
    id: root

    required property AboutSettingsModel viewModel

    contentHeight: rows.height + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: rows

        y: 8
        width: root.width

        Repeater {
            model: root.viewModel.rows.length

            DesignRow {
                id: row

                required property int index
                readonly property var entry: root.viewModel.rows[index]

                objectName: entry.key
                width: rows.width
                title: entry.label
                tappable: entry.key !== "about_version"
                onTapped: root.viewModel.activate(entry.key)
                leading: Icon {
                    name: row.entry.icon
                    size: 22
                }
                trailing: row.entry.link ? openMark : (row.entry.trailing.length > 0 ? version : null)

                Icon {
                    id: openMark

                    visible: row.entry.link
                    name: "open_in_new"
                    size: 18
                }
                StyledText {
                    id: version

                    visible: row.entry.trailing.length > 0
                    text: row.entry.trailing
                    color: AppTheme.colors.inkSoft
                }
            }
        }
    }
}
