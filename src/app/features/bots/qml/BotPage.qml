pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// One bot's page for its maker: the header with its status, the one-time secret key box, the
// sections (profile, adding, asks, commands, secret key) and the delete button, in a scrolling
// column. A key made while the page is open brings the box into view after the next frame.
Item {
    id: root

    required property BotPageModel viewModel
    readonly property bool locked: root.viewModel.revoked

    objectName: "bot-page-" + root.viewModel.botId

    // A choice of who may add the bot.
    component WhoRow: DesignRow {
        id: who

        property string value

        width: parent ? parent.width : 0
        dense: true
        tappable: root.viewModel.whoEnabled
        leading: DesignRadio {
            enabled: root.viewModel.whoEnabled
            checked: root.viewModel.whoCanAdd === who.value
            onClicked: root.viewModel.setWhoCanAdd(who.value)
        }
        onTapped: root.viewModel.setWhoCanAdd(who.value)
    }

    Connections {
        target: root.viewModel

        function onScrollToKey() {
            scrollLater.restart()
        }
    }
    Timer {
        id: scrollLater

        interval: 0
        onTriggered: {
            const top = Math.max(0, Math.min(keyBox.y - 12, flick.contentHeight - flick.height))
            toKey.to = top
            toKey.restart()
        }
    }
    NumberAnimation {
        id: toKey

        target: flick
        property: "contentY"
        duration: 180
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.2, 0.0, 0.2, 1.0, 1.0, 1.0]
    }

    Flickable {
        id: flick

        objectName: "bot-page-scroll"
        anchors.fill: parent
        visible: root.viewModel.shown
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column

            width: flick.width
            spacing: 16

            // The header: back (in place), the avatar, the name with the bot tag, the handle and
            // the servers count, the status and the service's reason for a switch-off.
            Row {
                x: 16
                width: parent.width - 32
                topPadding: 16
                spacing: 12

                IconButton {
                    objectName: "bot-page-back"
                    visible: root.viewModel.inPlace
                    glyph: "arrow_back"
                    label: qsTrId("botPageBack")
                    onClicked: root.viewModel.back()
                }
                UserAvatar {
                    userId: root.viewModel.botId
                    name: root.viewModel.name
                    size: 56
                }
                Column {
                    width: parent.width - 68 - (root.viewModel.inPlace ? 52 : 0)
                    spacing: 4

                    NameWithBotMarks {
                        width: parent.width
                        name: root.viewModel.name
                        nameStyle: AppTheme.text.title
                        bot: true
                    }
                    StyledText {
                        width: parent.width
                        text: root.viewModel.handleLine
                        color: AppTheme.colors.inkSoft
                        elide: Text.ElideRight
                    }
                    BotStatusLabel {
                        label: root.viewModel.statusLabel
                        kind: root.viewModel.statusKind
                    }
                    StyledText {
                        objectName: "bot-page-switch-off-reason"
                        width: parent.width
                        visible: text.length > 0
                        text: root.viewModel.switchOffReason
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.danger
                        wrapMode: Text.Wrap
                    }
                }
            }

            SecretKeyBox {
                id: keyBox

                x: 16
                width: parent.width - 32
                visible: root.viewModel.keyText.length > 0
                title: root.viewModel.keyTitle
                body: root.viewModel.keyBody
                keyText: root.viewModel.keyText
                copied: root.viewModel.keyCopied
                onCopyRequested: root.viewModel.copyKey()
                onSaved: root.viewModel.keySaved()
            }

            BotPageSection {
                objectName: "bot-page-profile"
                width: parent.width
                title: qsTrId("botPageProfile")

                Row {
                    width: parent.width
                    spacing: 12

                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("botPagePicture")
                        width: 80
                    }
                    UserAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        userId: root.viewModel.botId
                        name: root.viewModel.name
                        size: 48
                    }
                    OutlinedButton {
                        objectName: "bot-page-change-picture"
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: root.viewModel.canChangePicture
                        text: qsTrId("botPageChange")
                        onClicked: root.viewModel.changePicture()
                    }
                }
                BotTextField {
                    width: parent.width
                    model: root.viewModel.displayName
                }
                InputField {
                    objectName: "bot-page-username"
                    width: parent.width
                    enabled: false
                    label: qsTrId("newBotUsername")
                    text: root.viewModel.usernameText
                    helperText: qsTrId("botPageUsernameNote")
                }
                BotTextField {
                    width: parent.width
                    model: root.viewModel.about
                }
            }

            BotPageSection {
                objectName: "bot-page-adding"
                width: parent.width
                title: qsTrId("botPageAdding")

                StyledText {
                    text: qsTrId("botPageAddLink")
                    textStyle: AppTheme.text.smallStrong
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: Math.max(link.implicitHeight, copyLink.implicitHeight) + 16
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: AppTheme.colors.line

                    TextEdit {
                        id: link

                        objectName: "bot-page-add-link"
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - copyLink.width - 36
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        text: root.viewModel.addLink
                        font: AppTheme.text.body.font
                        color: AppTheme.colors.ink
                        selectionColor: AppTheme.colors.accentSoft
                        selectedTextColor: AppTheme.colors.ink
                    }
                    CopyButton {
                        id: copyLink

                        objectName: "bot-page-add-link-copy"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: !root.locked
                        copied: root.viewModel.linkCopied
                        onClicked: root.viewModel.copyLink()
                    }
                }
                StyledText {
                    width: parent.width
                    text: root.viewModel.shareHint
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
                StyledText {
                    text: qsTrId("botPageWhoCanAdd")
                    textStyle: AppTheme.text.smallStrong
                }
                WhoRow {
                    objectName: "bot-page-who-anyone"
                    value: "anyone"
                    title: qsTrId("botPageWhoAnyone")
                    subtitle: qsTrId("botPageWhoAnyoneLine")
                }
                WhoRow {
                    objectName: "bot-page-who-only-me"
                    value: "only_me"
                    title: qsTrId("botPageWhoOnlyMe")
                    subtitle: qsTrId("botPageWhoOnlyMeLine")
                }
            }

            BotPageSection {
                objectName: "bot-page-asks"
                width: parent.width
                title: qsTrId("botPageAsks")

                StyledText {
                    width: parent.width
                    text: root.viewModel.asksIntro
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
                Column {
                    id: askRows

                    width: parent.width

                    Repeater {
                        model: root.viewModel.asks

                        // Sized by the column, not by its parent: a row let go of has none while it
                        // waits to be deleted.
                        delegate: DesignRow {
                            id: ask

                            required property var modelData

                            objectName: "bot-page-ask-" + ask.modelData.wire
                            width: askRows.width
                            dense: true
                            tappable: root.viewModel.asksEnabled
                            title: ask.modelData.label
                            leading: DesignCheckBox {
                                enabled: root.viewModel.asksEnabled
                                checked: ask.modelData.ticked
                                onClicked: root.viewModel.tickAsk(ask.modelData.wire)
                            }
                            onTapped: root.viewModel.tickAsk(ask.modelData.wire)
                        }
                    }
                }
                DesignRow {
                    objectName: "bot-page-ask-read-all"
                    width: parent.width
                    tappable: root.viewModel.asksEnabled
                    title: qsTrId("botPageAskReadAll")
                    subtitle: root.viewModel.askReadAllLine
                    trailing: DesignSwitch {
                        enabled: root.viewModel.asksEnabled
                        checked: root.viewModel.askReadAll
                        onClicked: root.viewModel.setAskReadAll(!root.viewModel.askReadAll)
                    }
                    onTapped: root.viewModel.setAskReadAll(!root.viewModel.askReadAll)
                }
                BotTextField {
                    width: parent.width
                    visible: root.viewModel.askReadAll
                    model: root.viewModel.reason
                }
            }

            BotPageSection {
                objectName: "bot-page-commands"
                width: parent.width
                title: qsTrId("botPageCommands")

                Row {
                    width: parent.width
                    spacing: 8

                    Icon {
                        name: "sync"
                        size: 16
                        color: AppTheme.colors.inkSoft
                    }
                    StyledText {
                        objectName: "bot-page-commands-count"
                        width: parent.width - 24
                        text: root.viewModel.commandsCount
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
                Repeater {
                    model: root.viewModel.commands

                    delegate: Column {
                        id: command

                        required property var modelData

                        objectName: "bot-page-command-" + command.modelData.name
                        width: parent.width
                        spacing: 2

                        Flow {
                            width: parent.width
                            spacing: 8

                            StyledText {
                                text: "/" + command.modelData.name
                                textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                            }
                            StyledText {
                                visible: text.length > 0
                                text: command.modelData.blanks
                                color: AppTheme.colors.inkSoft
                            }
                        }
                        StyledText {
                            width: parent.width
                            visible: text.length > 0
                            text: command.modelData.description
                            textStyle: AppTheme.text.small
                            color: AppTheme.colors.inkSoft
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 8

                    Icon {
                        name: "code"
                        size: 16
                        color: AppTheme.colors.inkSoft
                    }
                    TextEdit {
                        width: parent.width - 24
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: qsTrId("yourBotsWriting") + root.viewModel.howToUrl
                        font: AppTheme.text.small.font
                        color: AppTheme.colors.inkSoft
                        selectionColor: AppTheme.colors.accentSoft
                        selectedTextColor: AppTheme.colors.ink
                    }
                }
            }

            BotPageSection {
                objectName: "bot-page-secret-key"
                width: parent.width
                title: qsTrId("botPageSecretKey")

                Rectangle {
                    width: parent.width
                    visible: root.viewModel.fingerprint.length > 0
                    implicitHeight: fingerprint.implicitHeight + 20
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: AppTheme.colors.line

                    StyledText {
                        id: fingerprint

                        objectName: "bot-page-fingerprint"
                        x: 12
                        y: 10
                        width: parent.width - 24
                        text: root.viewModel.fingerprint
                        elide: Text.ElideRight
                    }
                }
                StyledText {
                    width: parent.width
                    visible: root.viewModel.fingerprint.length > 0
                    text: root.viewModel.keyMadeLine
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
                OutlinedButton {
                    objectName: "bot-page-new-secret-key"
                    visible: !root.locked
                    enabled: !root.viewModel.keyBusy
                    text: qsTrId("botPageNewKey")
                    onClicked: root.viewModel.makeNewKey()
                }
                StyledText {
                    width: parent.width
                    visible: !root.locked
                    text: qsTrId("botPageNewKeyNote")
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }

            DangerButton {
                objectName: "bot-page-delete"
                x: 16
                enabled: !root.viewModel.deleting
                text: root.viewModel.deleteLabel
                onClicked: root.viewModel.deleteBot()
            }
        }
    }
}
