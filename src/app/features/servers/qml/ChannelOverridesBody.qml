pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// A channel's exceptions: placeholders while they load, the failure block with Retry, the empty
// block, or the section label and one row per exception (its summary below, a lock when it is not
// the caller's to change, its menu). Loads once shown.
Item {
    id: root

    required property ChannelOverridesBodyModel viewModel

    objectName: "channel-overrides-body"

    Component.onCompleted: root.viewModel.start()

    SkeletonRows {
        objectName: "channel-overrides-skeleton"
        width: parent.width
        visible: root.viewModel.status === "loading"
        count: root.viewModel.skeletonRows
        dense: root.viewModel.dense
    }
    EmptyState {
        objectName: "channel-overrides-error"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        visible: root.viewModel.status === "error"
        title: qsTrId("overridesLoadFailed")
        body: root.viewModel.errorText
        small: root.viewModel.dense

        OutlinedButton {
            objectName: "channel-overrides-retry"
            text: qsTrId("overridesRetry")
            onClicked: root.viewModel.retry()
        }
    }
    EmptyState {
        objectName: "channel-overrides-empty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        visible: root.viewModel.emptyShown
        title: qsTrId("overridesEmptyTitle")
        body: qsTrId("overridesEmptyBody")
        small: root.viewModel.dense
    }
    SectionLabel {
        id: section

        objectName: "channel-overrides-section"
        width: parent.width
        visible: list.visible
        dense: root.viewModel.dense
        text: qsTrId("overridesSection")
    }
    ListView {
        id: list

        objectName: "channel-overrides-list"
        anchors.top: section.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.viewModel.status === "ready" && !root.viewModel.emptyShown
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.viewModel
        // Room after the last row as a margin, not a footer: a bound file's inline footer cannot be
        // made by the list (it makes it in a context of its own), and each try says "Component is
        // not ready".
        bottomMargin: 32

        delegate: DesignRow {
            id: row

            required property int index
            required property string key
            required property string label
            required property color roleColor
            required property bool hasColor
            required property string summary
            required property string icon
            required property bool locked

            objectName: row.key
            width: list.width
            dense: root.viewModel.dense
            title: row.label
            titleColor: row.hasColor ? row.roleColor : AppTheme.colors.ink
            subtitle: row.summary
            tappable: true
            actions: root.viewModel.actionsFor(row.index)
            leading: Icon {
                name: row.icon
                size: 20
                color: AppTheme.colors.inkFaint
            }
            trailing: Icon {
                objectName: row.key + "-lock"
                visible: row.locked
                name: "lock"
                size: 16
                color: AppTheme.colors.inkFaint
            }
            onTapped: root.viewModel.edit(row.index)
        }
    }
}
