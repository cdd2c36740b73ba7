pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// One role's form: the header with Save (none on a read-only role), the lock or @everyone notice,
// the name, the colour swatches and the display switches (none for @everyone), and one switch per
// permission with its line. Disabled controls show the ladder's rules; the view model holds the
// working draft and checks the name on save.
Item {
    id: root

    required property RoleFormModel viewModel
    // The page's back control, when the form is a page of its own.
    property Item backButton: null

    PaneHeader {
        id: header

        width: parent.width
        title: root.viewModel.title
        subtitle: root.viewModel.subtitle
        leadingButton: root.backButton
        compact: root.viewModel.inPane

        TextButton {
            objectName: "role-form-save"
            visible: root.viewModel.showSave
            text: qsTrId("roleFormSave")
            onClicked: root.viewModel.save()
        }
    }
    Flickable {
        y: header.height
        width: parent.width
        height: parent.height - y
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body

            width: parent.width
            spacing: 0

            Item {
                width: parent.width
                height: notice.visible ? notice.height + 12 : 0
                visible: root.viewModel.noticeGlyph !== ""

                NoticeStrip {
                    id: notice

                    objectName: "role-form-notice"
                    x: 16
                    y: 12
                    width: parent.width - 32
                    icon: root.viewModel.noticeGlyph
                    text: root.viewModel.noticeText
                }
            }
            Item {
                width: parent.width
                height: name.height + 24
                visible: root.viewModel.showName

                InputField {
                    id: name

                    objectName: "role-name-field"
                    x: 16
                    y: 16
                    width: parent.width - 32
                    label: qsTrId("roleFormName")
                    helperText: name.text.length + "/32"
                    errorText: root.viewModel.nameError
                    enabled: !root.viewModel.locked
                    field.onTextEdited: root.viewModel.setName(name.field.text)
                    field.onAccepted: root.viewModel.save()
                    Component.onCompleted: name.field.text = root.viewModel.name
                }
            }
            SectionLabel {
                width: parent.width
                visible: root.viewModel.showLooks
                text: qsTrId("roleFormColourSection")
            }
            Flow {
                x: 16
                width: parent.width - 32
                visible: root.viewModel.showLooks
                spacing: 8
                bottomPadding: 8

                Repeater {
                    model: root.viewModel.swatches

                    delegate: RoleSwatch {
                        required property var modelData

                        objectName: modelData.key
                        label: modelData.label
                        swatchColor: modelData.color
                        selected: modelData.selected
                        enabled: modelData.enabled
                        onClicked: root.viewModel.pickSwatch(modelData.key)
                    }
                }
            }
            SectionLabel {
                width: parent.width
                visible: root.viewModel.showLooks
                text: qsTrId("roleFormDisplay")
            }
            RoleSwitchRow {
                width: parent.width
                visible: root.viewModel.showLooks
                objectName: "role-display-separately"
                title: qsTrId("roleFormDisplaySeparately")
                line: qsTrId("roleFormDisplaySeparatelyLine")
                on: root.viewModel.displaySeparately
                enabled: !root.viewModel.locked
                onToggled: root.viewModel.setDisplaySeparately(!root.viewModel.displaySeparately)
            }
            RoleSwitchRow {
                width: parent.width
                visible: root.viewModel.showLooks
                objectName: "role-mentionable"
                title: qsTrId("roleFormMentionable")
                line: qsTrId("roleFormMentionableLine")
                on: root.viewModel.mentionable
                enabled: !root.viewModel.locked
                onToggled: root.viewModel.setMentionable(!root.viewModel.mentionable)
            }
            SectionLabel {
                width: parent.width
                text: qsTrId("roleFormPermissions")
            }
            Repeater {
                model: root.viewModel.permissions

                delegate: RoleSwitchRow {
                    required property var modelData

                    width: body.width
                    objectName: modelData.key
                    title: modelData.title
                    line: modelData.line
                    lineMuted: modelData.lineMuted
                    on: modelData.on
                    enabled: modelData.enabled
                    onToggled: root.viewModel.togglePermission(modelData.index)
                }
            }
            Item {
                width: 1
                height: 32
            }
        }
    }
}
