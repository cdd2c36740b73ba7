pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Bots
import Ravok.Features.Bots

// A bot in a server: its name and marks with "In <server>" (a title row with Close in the
// dialog, a page header otherwise), then read-all with its state line and switch (or the eye),
// the role made for it, its commands, and "Remove from server". Closes itself once the bot leaves
// the members list.
Item {
    id: root

    required property ServerBotPageModel viewModel
    readonly property bool dialog: root.viewModel.inDialog

    objectName: "server-bot-page"
    implicitWidth: 520
    implicitHeight: root.dialog ? title.height + sections.implicitHeight + 16 : 400

    Connections {
        target: root.viewModel

        function onCloseRequested() {
            OverlayPresenter.close(root)
        }
    }

    Item {
        id: title

        width: parent.width
        height: root.viewModel.shown ? (root.dialog ? titleRow.implicitHeight + 32 : header.height) : 0
        visible: root.viewModel.shown

        Row {
            id: titleRow

            x: 24
            y: 20
            width: parent.width - 48
            visible: root.dialog
            spacing: 12

            UserAvatar {
                anchors.verticalCenter: parent.verticalCenter
                userId: root.viewModel.botId
                name: root.viewModel.name
                size: 32
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32 - 40 - 24

                NameWithBotMarks {
                    width: parent.width
                    name: root.viewModel.name
                    nameStyle: AppTheme.text.heading
                    bot: true
                    switchedOff: root.viewModel.switchedOff
                }
                StyledText {
                    width: parent.width
                    text: root.viewModel.inServer
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    elide: Text.ElideRight
                }
            }
            IconButton {
                objectName: "bot-page-close"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "close"
                label: qsTrId("botsClose")
                onClicked: root.viewModel.close()
            }
        }
        PaneHeader {
            id: header

            width: parent.width
            visible: !root.dialog
            title: root.viewModel.name
            subtitle: root.viewModel.inServer
            leadingButton: IconButton {
                glyph: "arrow_back"
                label: qsTrId("botPageBack")
                onClicked: root.viewModel.close()
            }
        }
    }

    Flickable {
        y: title.height
        width: parent.width
        height: parent.height - y
        contentHeight: sections.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        visible: root.viewModel.shown

        Column {
            id: sections

            x: root.dialog ? 24 : 16
            width: root.width - 2 * x
            bottomPadding: 16
            spacing: 16

            // Read-all.
            Column {
                width: parent.width
                spacing: 6

                Item {
                    width: parent.width
                    implicitHeight: Math.max(readAllText.implicitHeight, readAllSwitch.implicitHeight)

                    Column {
                        id: readAllText

                        width: parent.width - 56
                        spacing: 4

                        StyledText {
                            text: qsTrId("botsReadAllTitle")
                            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                        }
                        StyledText {
                            objectName: "bot-page-read-all-line"
                            width: parent.width
                            text: root.viewModel.readAllLine
                            textStyle: AppTheme.text.small
                            color: AppTheme.colors.inkSoft
                            wrapMode: Text.Wrap
                        }
                    }
                    DesignSwitch {
                        id: readAllSwitch

                        objectName: "bot-page-read-all"
                        anchors.right: parent.right
                        visible: root.viewModel.switchShown
                        enabled: root.viewModel.switchEnabled
                        checked: root.viewModel.readAll
                        onClicked: {
                            const wanted = !root.viewModel.readAll
                            checked = Qt.binding(() => root.viewModel.readAll)
                            root.viewModel.switchReadAll(wanted)
                        }
                    }
                    ReadAllEye {
                        anchors.right: parent.right
                        visible: root.viewModel.eyeShown
                    }
                }
                Row {
                    width: parent.width
                    visible: root.viewModel.offNote
                    spacing: 8

                    Icon {
                        name: "info_outlined"
                        size: 16
                        color: AppTheme.colors.inkSoft
                    }
                    StyledText {
                        width: parent.width - 24
                        text: qsTrId("botsTurnOffNote")
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
            }

            // The role made for it.
            Item {
                objectName: "bot-page-role"
                width: parent.width
                visible: root.viewModel.roleShown
                implicitHeight: Math.max(roleText.implicitHeight, editRoles.implicitHeight)

                Icon {
                    id: robot

                    name: "smart_toy_outlined"
                    size: 20
                    color: AppTheme.colors.inkSoft
                }
                Column {
                    id: roleText

                    x: 32
                    width: parent.width - 32 - (editRoles.visible ? editRoles.width + 8 : 0)
                    spacing: 2

                    StyledText {
                        width: parent.width
                        text: root.viewModel.roleName
                        elide: Text.ElideRight
                    }
                    StyledText {
                        objectName: "bot-page-role-line"
                        width: parent.width
                        text: root.viewModel.roleLine
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
                TextButton {
                    id: editRoles

                    objectName: "bot-page-edit-roles"
                    anchors.right: parent.right
                    visible: root.viewModel.editRolesShown
                    text: qsTrId("botsEditInRoles")
                    onClicked: root.viewModel.editRoles()
                }
            }

            // Its commands.
            Column {
                objectName: "bot-page-commands"
                width: parent.width
                visible: root.viewModel.commandsShown
                spacing: 8

                SectionLabel {
                    width: parent.width
                    insets: [0, 0, 0, 4]
                    text: qsTrId("botPageCommands")
                }
                StyledText {
                    visible: root.viewModel.commandsPhase === "failed"
                    text: qsTrId("botsCommandsFailed")
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkFaint
                }
                SkeletonRows {
                    width: parent.width
                    visible: root.viewModel.commandsPhase === "loading"
                    count: root.viewModel.skeletonRows
                    dense: true
                }
                Repeater {
                    model: root.viewModel.commandsPhase === "loaded" ? root.viewModel.commands : []

                    delegate: Flow {
                        id: command

                        required property var modelData

                        width: sections.width
                        spacing: 8

                        BotCommandLine {
                            width: command.modelData.needs.length > 0 ? Math.min(implicitWidth, command.width - needs.width - 8)
                                                                       : command.width
                            name: command.modelData.name
                            description: command.modelData.description
                        }
                        RoleTag {
                            id: needs

                            visible: command.modelData.needs.length > 0
                            name: command.modelData.needs
                        }
                    }
                }
            }

            DangerButton {
                objectName: "bot-page-remove"
                visible: root.viewModel.removeShown
                text: qsTrId("botsRemove")
                onClicked: root.viewModel.remove()
            }
        }
    }
}
