import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.People

// The own profile: the photo and its buttons, the permanent handle, the display name and bio with
// their counters and "Save", who can see the profile, and appearing offline. A spinner while it
// loads; after a failed load the line and "Try again".
Item {
    id: root

    required property ProfileBodyModel viewModel

    Component.onCompleted: root.viewModel.load()

    CircularProgress {
        anchors.centerIn: parent
        visible: root.viewModel.phase === 0
    }
    Column {
        objectName: "profile-load-failed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        visible: root.viewModel.phase === 1
        spacing: 8

        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("profileLoadFailed")
            textStyle: AppTheme.text.titleSoft
            wrapMode: Text.Wrap
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.loadFailureLine
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        TextButton {
            objectName: "profile-try-again"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("profileTryAgain")
            onClicked: root.viewModel.load()
        }
    }
    Flickable {
        id: scroll

        anchors.fill: parent
        visible: root.viewModel.phase === 2
        contentHeight: form.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: form

            x: (scroll.width - width) / 2
            y: 24
            width: Math.min(scroll.width - 48, 560)
            spacing: 16

            UserAvatar {
                objectName: "profile-photo"
                anchors.horizontalCenter: parent.horizontalCenter
                userId: root.viewModel.userId
                name: root.viewModel.faceName
                size: 96
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                OutlinedButton {
                    objectName: "avatar_set_button"
                    enabled: !root.viewModel.photoBusy
                    text: root.viewModel.hasPhoto ? qsTrId("profileReplacePhoto") : qsTrId("profileSetPhoto")
                    onClicked: root.viewModel.pickAvatar()
                }
                TextButton {
                    objectName: "avatar_remove_button"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.hasPhoto
                    enabled: !root.viewModel.photoBusy
                    text: qsTrId("profileRemovePhoto")
                    onClicked: root.viewModel.removeAvatar()
                }
            }
            StyledText {
                objectName: "permanent_handle_line"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.handleLine
                color: AppTheme.colors.inkSoft
                elide: Text.ElideRight
            }
            Column {
                width: parent.width
                spacing: 2

                InputField {
                    id: nameField

                    objectName: "display_name_field"
                    width: parent.width
                    radius: 4
                    label: qsTrId("profileDisplayName")
                    helperText: qsTrId("profileDisplayNameHelp")
                    enabled: !root.viewModel.saving
                    text: root.viewModel.displayName
                    field.onTextEdited: root.viewModel.displayName = nameField.text
                }
                StyledText {
                    objectName: "display_name_counter"
                    anchors.right: parent.right
                    text: root.viewModel.nameCounter
                    textStyle: AppTheme.text.caption
                    color: root.viewModel.nameOver ? AppTheme.colors.danger : AppTheme.colors.inkSoft
                }
            }
            Column {
                width: parent.width
                spacing: 2

                BioField {
                    id: bioField

                    objectName: "bio_field"
                    width: parent.width
                    label: qsTrId("profileBio")
                    helperText: qsTrId("profileBioHelp")
                    enabled: !root.viewModel.saving
                    text: root.viewModel.bio
                    area.onTextChanged: if (bioField.text !== root.viewModel.bio) root.viewModel.bio = bioField.text
                }
                StyledText {
                    objectName: "bio_counter"
                    anchors.right: parent.right
                    text: root.viewModel.bioCounter
                    textStyle: AppTheme.text.caption
                    color: root.viewModel.bioOver ? AppTheme.colors.danger : AppTheme.colors.inkSoft
                }
            }
            FilledButton {
                objectName: "profile_save"
                enabled: root.viewModel.saveEnabled
                text: root.viewModel.saving ? "" : qsTrId("profileSave")
                onClicked: root.viewModel.save()

                CircularProgress {
                    anchors.centerIn: parent
                    size: 18
                    lineWidth: 2
                    visible: root.viewModel.saving
                }
            }
            Column {
                width: parent.width
                spacing: 4

                StyledText {
                    width: parent.width
                    topPadding: 8
                    bottomPadding: 4
                    text: qsTrId("profileWhoCanSee")
                    textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                    wrapMode: Text.Wrap
                }
                DesignRadio {
                    objectName: "avatar_visibility_friends"
                    text: qsTrId("profileFriendsOnly")
                    // The model holds the choice: a refused change turns the radio back.
                    checkable: false
                    checked: !root.viewModel.publicProfile
                    onClicked: root.viewModel.chooseVisibility(false)
                }
                DesignRadio {
                    objectName: "avatar_visibility_public"
                    text: qsTrId("profileEveryone")
                    checkable: false
                    checked: root.viewModel.publicProfile
                    onClicked: root.viewModel.chooseVisibility(true)
                }
                StyledText {
                    objectName: "avatar_visibility_line"
                    width: parent.width
                    text: root.viewModel.visibilityLine
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }
            Item {
                width: parent.width
                height: Math.max(offlineTexts.implicitHeight, offline.height)

                Column {
                    id: offlineTexts

                    width: parent.width - offline.width - 16
                    anchors.verticalCenter: parent.verticalCenter

                    StyledText {
                        width: parent.width
                        text: qsTrId("profileAppearOffline")
                        wrapMode: Text.Wrap
                    }
                    StyledText {
                        width: parent.width
                        text: qsTrId("profileAppearOfflineBody")
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
                DesignSwitch {
                    id: offline

                    objectName: "appear_offline_switch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checkable: false
                    checked: root.viewModel.appearOffline
                    onClicked: root.viewModel.chooseAppearOffline(!root.viewModel.appearOffline)
                }
            }
        }
    }
}
