pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The servers branch at "/servers": the full list under "Servers" on a compact window (the
// command menu and the join-or-create menu in its header), the servers workspace otherwise. Asks
// the list to load after its first frame.
Item {
    id: root

    required property ServerListPageModel viewModel
    // The shell's command-menu button.
    property Item commandButton: null

    objectName: "server-list-page"

    Binding {
        target: root.viewModel
        property: "windowSize"
        value: Qt.size(root.Window.width, root.Window.height)
        when: root.Window.window !== null
    }

    Repeater {
        model: root.viewModel.compact ? 1 : 0

        delegate: PaneScope {
            width: root.width
            height: root.height

            PaneHeader {
                id: header

                width: parent.width
                title: qsTrId("serverWorkspaceServers")
                leadingButton: root.commandButton

                HeaderAction {
                    id: add

                    objectName: "server-list-add"
                    glyph: "add"
                    tooltip: qsTrId("serverWorkspaceJoinOrCreate")
                    onClicked: root.viewModel.openJoinOrCreate(add)
                }
            }
            ServerListView {
                y: header.height
                width: parent.width
                height: parent.height - y
                viewModel: root.viewModel.list
            }
        }
    }
    Repeater {
        model: root.viewModel.compact ? 0 : 1

        delegate: ServerWorkspace {
            width: root.width
            height: root.height
            viewModel: root.viewModel.workspace
        }
    }
    // After the first frame.
    Timer {
        running: true
        interval: 0
        onTriggered: root.viewModel.load()
    }
}
