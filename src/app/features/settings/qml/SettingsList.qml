pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Settings

// The settings page below 720 logical pixels: the profile card, the entries under their headings
// (each pushes its page), then feedback, sign-out and delete account.
Item {
    id: root

    required property SettingsPageViewModel viewModel

    Item {
        id: bar

        width: parent.width
        height: 56

        StyledText {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32
            text: root.viewModel.title
            textStyle: AppTheme.text.titleLarge
            elide: Text.ElideRight
        }
    }
    Flickable {
        objectName: "settings-list"
        y: bar.height
        width: parent.width
        height: parent.height - y
        contentHeight: listColumn.height + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: listColumn

            width: parent.width
            readonly property var all: root.viewModel.entries
            readonly property var rest: all.filter(entry => entry.id !== "profile")
            readonly property var headings: PaneRules.splitHeadings(rest.map(entry => entry.group))

            ProfileCard {
                width: parent.width
                userId: root.viewModel.userId
                username: root.viewModel.username
                profileLabel: qsTrId("settingsProfile")
                onOpened: root.viewModel.openEntry("profile")
            }
            Repeater {
                model: listColumn.rest.length

                Column {
                    id: entry

                    required property int index
                    readonly property var facts: listColumn.rest[index]
                    readonly property var heading: listColumn.headings[index]

                    width: listColumn.width

                    SectionLabel {
                        width: parent.width
                        visible: entry.heading.kind === "heading"
                        text: entry.heading.group ?? ""
                    }
                    Item {
                        width: parent.width
                        height: 16
                        visible: entry.heading.kind === "gap"
                    }
                    DesignRow {
                        objectName: entry.facts.rowKey.length > 0 ? entry.facts.rowKey : "settings_" + entry.facts.id + "_row"
                        width: parent.width
                        title: entry.facts.label
                        tappable: true
                        onTapped: root.viewModel.openEntry(entry.facts.id)
                        leading: Icon {
                            name: entry.facts.icon
                            size: 22
                        }
                        trailing: entry.facts.trailing.length > 0 ? valueText : null

                        StyledText {
                            id: valueText

                            visible: entry.facts.trailing.length > 0
                            text: entry.facts.trailing
                            color: AppTheme.colors.inkSoft
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: 16
            }
            DesignRow {
                objectName: "settings_feedback_row"
                width: parent.width
                title: qsTrId("settingsSendFeedback")
                tappable: true
                onTapped: root.viewModel.sendFeedback()
                leading: Icon {
                    name: "campaign_outlined"
                    size: 22
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.colors.line
            }
            FooterRow {
                objectName: "settings_sign_out_list_row"
                width: parent.width
                glyphSize: 22
                dense: false
                radius: 0
                viewModel: root.viewModel
                kind: "signOut"
            }
            FooterRow {
                objectName: "settings_delete_account_row"
                width: parent.width
                glyphSize: 22
                dense: false
                radius: 0
                viewModel: root.viewModel
                kind: "deleteAccount"
            }
        }
    }
}
