import QtQuick
import Ravok.Design
import Ravok.Features.Home

// One tab of the compact tab bar, a quarter of its width: its label without shortcut, its count
// (the last tab, "You", has none), selected while its branch shows.
ShellDestination {
    id: tab

    required property HomeShellViewModel viewModel
    required property int branch

    width: parent.width / 4
    variant: NavVariant.Tab
    label: tab.viewModel.tabLabels[tab.branch]
    selected: tab.viewModel.currentBranch === tab.branch
    count: tab.branch < 3 ? tab.viewModel.counts[tab.branch] : 0
    onClicked: tab.viewModel.go(tab.branch)
}
