pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// One server's roles: "Roles" over the server's name with "New role" once ready; the ladder of the
// ordinary roles (dragged by their handles) above @everyone; from 720 pixels a 240-pixel column of
// it beside the open role's form. Asks for the roles after its first frame.
Item {
    id: root

    required property ServerRolesPageModel viewModel

    objectName: "server-roles-page"

    Binding {
        target: root.viewModel
        property: "width"
        value: root.width
    }

    // After the first frame.
    Timer {
        running: true
        interval: 0
        onTriggered: root.viewModel.load()
    }
    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("rolesPageTitle")
        subtitle: root.viewModel.subtitle
        leadingButton: IconButton {
            objectName: "roles-back"
            glyph: "arrow_back"
            label: qsTrId("serverPageBack")
            onClicked: root.viewModel.goBack()
        }

        HeaderAction {
            objectName: "new-role"
            visible: root.viewModel.status === "ready"
            enabled: !root.viewModel.saving
            glyph: "add"
            tooltip: qsTrId("rolesNewRole")
            onClicked: root.viewModel.newRole()
        }
    }
    Item {
        id: ladderColumn

        y: header.height
        width: root.viewModel.split ? 240 : parent.width
        height: parent.height - y

        SkeletonRows {
            width: parent.width
            visible: root.viewModel.status === "loading"
            count: root.viewModel.skeletonRows
        }
        EmptyState {
            objectName: "roles-error"
            anchors.fill: parent
            visible: root.viewModel.status === "error"
            title: qsTrId("rolesCouldNotLoad")
            body: root.viewModel.errorText

            OutlinedButton {
                objectName: "roles-retry"
                text: qsTrId("rolesRetry")
                onClicked: root.viewModel.load()
            }
        }
        ListView {
            id: ladder

            objectName: "roles-ladder"
            width: parent.width
            // The @everyone row stands right under the last role, and at the foot once they fill
            // the column.
            height: Math.min(contentHeight, parent.height - everyone.height)
            visible: root.viewModel.status === "ready"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.viewModel.rows

            delegate: RoleLadderRow {
                required property var modelData
                required property int index

                width: ladder.width
                row: modelData
                rowIndex: index
                rowCount: ladder.count
                onOpened: root.viewModel.openRole(modelData.roleId)
                onMenuAsked: (item) => root.viewModel.openRowMenu(modelData.roleId, item)
                onDropped: (from, to) => root.viewModel.moveRole(from, to)
            }
        }
        RoleLadderRow {
            id: everyone

            y: ladder.height
            width: parent.width
            visible: ladder.visible
            row: root.viewModel.everyoneRow
            rowIndex: -1
            onOpened: root.viewModel.openRole(everyone.row.roleId)
            onMenuAsked: (item) => root.viewModel.openRowMenu(everyone.row.roleId, item)
        }
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            visible: root.viewModel.split
            color: AppTheme.colors.line
        }
    }
    Item {
        x: ladderColumn.width
        y: header.height
        width: parent.width - x
        height: parent.height - y
        visible: root.viewModel.split

        StyledText {
            objectName: "roles-pick-role"
            anchors.centerIn: parent
            visible: root.viewModel.detail === "none"
            text: qsTrId("rolesPickRole")
            color: AppTheme.colors.inkSoft
        }
        Repeater {
            // One form per key: a save that changes the stored role starts it afresh.
            model: root.viewModel.form ? [{ key: root.viewModel.formKey, form: root.viewModel.form }] : []

            delegate: RoleFormBody {
                required property var modelData

                objectName: modelData.key
                width: parent.width
                height: parent.height
                viewModel: modelData.form
            }
        }
    }
}
