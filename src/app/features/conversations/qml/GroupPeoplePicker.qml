pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Conversations

// The people of a new group: a spinner until the friends are read, then one row per friend with a
// check box. Stands in for the people screens' friends picker until it lands.
Item {
    id: root

    required property CreateGroupViewModel viewModel

    CircularProgress {
        anchors.centerIn: parent
        visible: !root.viewModel.friendsLoaded
    }
    ListView {
        id: list

        objectName: "create-group-people"
        anchors.fill: parent
        visible: root.viewModel.friendsLoaded
        clip: true
        model: root.viewModel.friends
        ScrollBar.vertical: ScrollBar {}
        delegate: DesignRow {
            id: person

            required property var modelData

            objectName: "create-group-person-" + person.modelData.userId
            width: list.width
            dense: true
            title: name.text
            tappable: !root.viewModel.busy
            leading: UserAvatar {
                userId: person.modelData.userId
                name: name.text
                size: 32
            }
            trailing: DesignCheckBox {
                checked: person.modelData.picked
                enabled: false
            }
            onTapped: root.viewModel.togglePick(person.modelData.userId)

            UserName {
                id: name

                visible: false
                userId: person.modelData.userId
                fallback: person.modelData.name
            }
        }
    }
}
