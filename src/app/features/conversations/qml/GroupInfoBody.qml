pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Conversations

// Group info: the heading (the admin's invite, rename and picture menu), then the group's face,
// name and count, its members, "Add member" for the admin and "Leave group". A spinner while
// loading; the error panel with "Try again" when loading failed. Names are plain text.
PaneScope {
    id: root

    required property GroupInfoViewModel viewModel
    property Item backButton: null

    ContextPaneHeading {
        id: heading

        objectName: "group-info-heading"
        width: parent.width
        title: root.viewModel.loading || root.viewModel.failed ? qsTrId("conversationsGroup") : root.viewModel.title
        leadingButton: root.backButton

        HeaderAction {
            objectName: "group-info-invite"
            visible: root.viewModel.isAdmin && !root.viewModel.loading
            glyph: "link"
            tooltip: qsTrId("groupInfoInviteLink")
            onClicked: root.viewModel.inviteLink()
        }
        HeaderAction {
            objectName: "group-info-rename"
            visible: root.viewModel.isAdmin && !root.viewModel.loading
            glyph: "edit_outlined"
            tooltip: qsTrId("groupInfoRenameGroup")
            onClicked: root.viewModel.renameGroup()
        }
        HeaderAction {
            id: pictureButton

            objectName: "group_picture_overflow"
            visible: root.viewModel.isAdmin && !root.viewModel.loading
            glyph: "more_vert"
            tooltip: qsTrId("groupInfoPictureMenu")
            onClicked: OverlayPresenter.actionsMenu(pictureButton, root.viewModel.pictureMenu())
        }
    }
    CircularProgress {
        objectName: "group-info-loading"
        anchors.centerIn: parent
        visible: root.viewModel.loading
    }
    EmptyState {
        objectName: "group-info-error"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 400)
        visible: !root.viewModel.loading && root.viewModel.failed
        title: qsTrId("groupInfoLoadFailed")
        body: root.viewModel.loadError

        FilledButton {
            objectName: "group-info-try-again"
            text: qsTrId("groupInfoTryAgain")
            onClicked: root.viewModel.load()
        }
    }
    Flickable {
        y: heading.height
        width: parent.width
        height: parent.height - y
        visible: !root.viewModel.loading && !root.viewModel.failed
        clip: true
        contentHeight: content.height
        PaneScope.tracks: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content

            width: parent.width

            DesignRow {
                objectName: "group-info-summary"
                width: parent.width
                title: root.viewModel.title
                subtitle: root.viewModel.countLine
                leading: IconAvatar {
                    kind: IconFaceModel.Group
                    faceId: root.viewModel.conversationId
                    name: root.viewModel.title
                    size: 40
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.colors.line
            }
            Repeater {
                model: root.viewModel.members

                DesignRow {
                    id: member

                    required property var modelData

                    objectName: "group-member-" + member.modelData.userId
                    width: content.width
                    title: memberName.text + member.modelData.youSuffix
                    subtitle: member.modelData.handle.length > 0
                              ? member.modelData.handle + " · " + member.modelData.role : member.modelData.role
                    tappable: true
                    actions: root.viewModel.memberMenu(member.modelData.userId)
                    leading: UserAvatar {
                        userId: member.modelData.userId
                        name: memberName.text
                        size: 40
                        dot: member.modelData.presence
                    }

                    UserName {
                        id: memberName

                        visible: false
                        userId: member.modelData.userId
                        fallback: member.modelData.name
                    }
                }
            }
            Item {
                width: 1
                height: 12
            }
            OutlinedButton {
                objectName: "group-info-add-member"
                x: 16
                visible: root.viewModel.isAdmin
                text: qsTrId("groupInfoAddMember")
                onClicked: root.viewModel.addMember()
            }
            Item {
                width: 1
                height: 8
            }
            DangerButton {
                objectName: "group-info-leave"
                x: 16
                text: qsTrId("groupInfoLeave")
                enabled: !root.viewModel.busy
                onClicked: root.viewModel.leave()
            }
        }
    }
}
