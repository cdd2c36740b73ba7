pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.People

// The servers and friends two people share: the tab switch with the service's totals, then the
// selected tab's rows (or its empty line) and "and {count} more" past the listed rows.
Column {
    id: root

    required property MutualsTabsModel viewModel

    spacing: 0

    Item {
        width: root.width
        height: tabs.height * tabs.scale

        SegmentedControl {
            id: tabs

            objectName: "mutuals-tabs"
            // Scaled down to fit a short width.
            scale: Math.min(1, root.width / Math.max(1, implicitWidth))
            transformOrigin: Item.TopLeft
            selected: root.viewModel.tab
            options: [{ value: 0, label: root.viewModel.serversLabel, key: "mutuals-tab-servers" },
                      { value: 1, label: root.viewModel.friendsLabel, key: "mutuals-tab-friends" }]
            onPicked: (value) => root.viewModel.tab = value
        }
    }
    Item {
        width: root.width
        height: 12
    }
    StyledText {
        objectName: "mutuals-empty"
        width: root.width
        topPadding: 8
        bottomPadding: 8
        visible: text.length > 0
        text: root.viewModel.emptyLine
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
    }
    Repeater {
        model: root.viewModel

        DesignRow {
            id: row

            required property int index
            required property string key
            required property string rowId
            required property string name
            required property bool server

            objectName: key
            width: root.width
            dense: true
            title: name
            tappable: true
            actions: server ? null : root.viewModel.actionsFor(index)
            leading: Item {
                implicitWidth: 32
                implicitHeight: 32

                IconAvatar {
                    visible: row.server
                    kind: IconFaceModel.Server
                    faceId: row.server ? row.rowId : ""
                    name: row.name
                    size: 32
                }
                UserAvatar {
                    visible: !row.server
                    userId: row.server ? "" : row.rowId
                    name: row.name
                    size: 32
                }
            }
            onTapped: root.viewModel.open(index)
        }
    }
    StyledText {
        objectName: "mutuals-more"
        width: root.width
        topPadding: 8
        bottomPadding: 8
        visible: text.length > 0
        text: root.viewModel.remainder
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
    }

}
