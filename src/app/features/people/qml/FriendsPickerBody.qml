pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Ravok.Design
import Ravok.Features.People

// The friend picker's body: a spinner until the friends are read, then the search field over the
// people looked up ("Added"), the offer to look a username up, and the friends with their boxes.
Item {
    id: root

    required property FriendsPickerModel viewModel

    implicitWidth: 480
    implicitHeight: 576

    CircularProgress {
        anchors.centerIn: parent
        visible: !root.viewModel.loaded
    }
    Icon {
        x: 16
        y: search.y + 14
        visible: root.viewModel.loaded
        name: "search"
        size: 20
    }
    InputField {
        id: search

        objectName: "friends-picker-search"
        x: 44
        y: 8
        width: parent.width - 60
        visible: root.viewModel.loaded
        label: qsTrId("pickerSearch")
        radius: 4
        errorText: root.viewModel.errorLine
        text: root.viewModel.query
        field.focus: root.viewModel.takesFocus
        field.inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
        field.onTextEdited: root.viewModel.query = search.text
    }
    ListView {
        id: list

        objectName: "friends-picker-list"
        y: search.y + search.height + 8
        width: parent.width
        height: parent.height - y
        visible: root.viewModel.loaded
        clip: true
        model: root.viewModel.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: PickerRowsModel.Resolved

                DesignRow {
                    id: resolved

                    required property string userId
                    required property string label
                    required property string line

                    objectName: "picker-resolved-" + userId
                    width: ListView.view.width
                    title: resolved.label
                    subtitle: resolved.line
                    leading: UserAvatar {
                        userId: resolved.userId
                        name: resolved.label
                        size: 40
                    }
                    trailing: IconButton {
                        objectName: "picker-remove-" + resolved.userId
                        glyph: "close"
                        label: qsTrId("pickerRemove")
                        onClicked: root.viewModel.removeNonFriend(resolved.userId)
                    }
                }
            }
            DelegateChoice {
                roleValue: PickerRowsModel.AddByUsername

                DesignRow {
                    id: offer

                    required property string userId
                    required property string label
                    required property string line

                    objectName: "picker-add-by-username"
                    width: ListView.view.width
                    title: offer.label
                    subtitle: offer.line
                    tappable: !root.viewModel.resolving
                    leading: InitialsAvatar {
                        name: "@"
                        size: 40
                    }
                    trailing: Item {
                        width: 24
                        height: 24

                        CircularProgress {
                            anchors.centerIn: parent
                            size: 18
                            lineWidth: 2
                            visible: root.viewModel.resolving
                        }
                        Icon {
                            anchors.centerIn: parent
                            visible: !root.viewModel.resolving
                            name: "person_add_outlined"
                        }
                    }
                    onTapped: root.viewModel.resolveByUsername(offer.userId)
                }
            }
            DelegateChoice {
                roleValue: PickerRowsModel.Friend

                DesignRow {
                    id: pick

                    required property string userId
                    required property string label
                    required property string line
                    required property int presence
                    required property bool checked
                    required property bool member

                    objectName: "picker-friend-" + userId
                    width: ListView.view.width
                    title: pick.label
                    subtitle: pick.line
                    tappable: !pick.member
                    leading: UserAvatar {
                        userId: pick.userId
                        name: pick.label
                        size: 40
                        dot: pick.presence
                    }
                    trailing: DesignCheckBox {
                        objectName: "picker-box-" + pick.userId
                        checked: pick.checked
                        enabled: !pick.member
                        onToggled: root.viewModel.toggleFriend(pick.userId, checked)
                    }
                    onTapped: root.viewModel.toggleFriend(pick.userId, !pick.checked)
                }
            }
        }
    }
    EmptyState {
        objectName: "friends-picker-empty"
        y: list.y
        width: parent.width
        visible: root.viewModel.emptyState
        small: true
        title: qsTrId("pickerNoMatch")
        body: qsTrId("pickerTypeFull")
    }
}
