pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Settings

// The settings page from 720 logical pixels: the categories beside the chosen body, made anew for
// an asked category (its generation).
Item {
    id: root

    required property SettingsPageViewModel viewModel

    // Held as a script value: a component the script engine owns is collected once nothing in
    // script holds it (a property of type Component does not), and every category's body would go
    // with it.
    readonly property var body: Qt.createComponent("CategoryBody.qml")

    Repeater {
        // A new workspace for each asked category.
        model: [root.viewModel.generation]

        SettingsSplit {
            id: split

            required property int modelData

            width: root.width
            height: root.height
            title: root.viewModel.title
            initialId: root.viewModel.rememberedCategory
            readonly property var entries: root.viewModel.entries
            categories: entries.map(entry => ({
                id: entry.id,
                label: entry.label,
                icon: entry.icon,
                trailing: entry.trailing,
                group: entry.group,
                rowKey: entry.rowKey,
                builder: root.body
            }))
            onCategorySelected: (id) => root.viewModel.selected(id)
            onDetailBuilt: (id, page) => (page as CategoryBody)?.show(root.viewModel, id)

            Connections {
                target: root.viewModel

                function onSelectCategory(id) {
                    split.selectCategory(id)
                }
            }
            FooterRow {
                objectName: "settings_feedback_row"
                width: parent.width
                viewModel: root.viewModel
                kind: "feedback"
            }
            FooterRow {
                objectName: "settings_sign_out_row"
                width: parent.width
                viewModel: root.viewModel
                kind: "signOut"
            }
            FooterRow {
                objectName: "settings_delete_account_row"
                width: parent.width
                viewModel: root.viewModel
                kind: "deleteAccount"
            }
        }
    }
}
