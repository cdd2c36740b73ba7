pragma ComponentBehavior: Bound
import QtQuick
import QtQml.Models
import Ravok.Design
import Ravok.Features.Home

// The signed-in home shell: on medium windows the rail at the left edge beside the branch on view,
// on compact ones the branch over the tab bar (with the call strip and the voice bar above the tabs
// while they are on). Every branch keeps its own pages while another one shows; the compact window's
// command menu is a page pushed over all of it. The primary
// modifier with K opens the command menu and with a digit switches branches, wherever the focus is
// inside the shell.
Rectangle {
    id: root

    required property HomeShellViewModel viewModel
    // What the command menu button of a pane inside the shell reaches (CommandMenuIntent).
    readonly property HomeShellViewModel commandMenuHost: root.viewModel

    objectName: "home-shell"
    color: AppTheme.colors.canvas

    Binding {
        // A binding, not a handler: the page's size changes once more while the page is taken down.
        target: root.viewModel
        property: "windowSize"
        value: Qt.size(root.width, root.height)
    }

    Timer {
        // After the first frame.
        running: true
        interval: 0
        onTriggered: root.viewModel.shown()
    }

    Shortcut {
        sequence: AppTheme.primaryShortcut("K")
        enabled: root.visible && !root.viewModel.menuOpen
        onActivated: root.viewModel.openCommandMenu()
    }
    Instantiator {
        model: 9

        delegate: Shortcut {
            id: digit

            required property int index

            sequence: AppTheme.primaryShortcut(String(digit.index + 1))
            enabled: root.visible && !root.viewModel.menuOpen
            onActivated: root.viewModel.goToDestination(digit.index + 1)
        }
    }

    // Only the arrangement in use is made: the rail on medium windows, the tab bar on compact ones.
    Item {
        id: rail

        visible: !root.viewModel.compact
        width: visible ? 88 : 0
        height: parent.height

        Repeater {
            model: root.viewModel.compact ? 0 : 1

            delegate: ShellRail {
                width: rail.width
                height: rail.height
                viewModel: root.viewModel
            }
        }
    }
    Item {
        id: branches

        objectName: "shell-branches"
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: tabs.visible ? tabs.top : parent.bottom

        Repeater {
            id: branchViews

            model: 4

            delegate: BranchPages {
                id: branch

                required property int index

                objectName: "shell-branch-" + branch.index
                anchors.fill: parent
                visible: root.viewModel.currentBranch === branch.index
                pages: root.viewModel.branches[branch.index]
            }
        }
    }
    Column {
        id: tabs

        visible: root.viewModel.compact
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Repeater {
            model: root.viewModel.compact ? 1 : 0

            delegate: ShellTabBar {
                width: tabs.width
                viewModel: root.viewModel
            }
        }
    }
    Loader {
        // The command menu of compact windows, a page pushed over the whole shell.
        id: menuPage

        objectName: "command-menu-page"
        anchors.fill: parent
        z: 1
    }
    Connections {
        target: root.viewModel

        function onMenuOpenChanged() {
            if (root.viewModel.menuPage)
                menuPage.setSource(Qt.resolvedUrl("CommandMenu.qml"), { viewModel: root.viewModel.menuPage })
            else
                menuPage.source = ""
        }
        function onScrollToTop(branch: int) {
            const shown = branchViews.itemAt(branch) as BranchPages
            if (shown)
                shown.scrollToTop()
        }
    }
}
