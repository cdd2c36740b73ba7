import QtQuick
import Ravok.Design
import Ravok.Features.Home

// One of the rail's first three destinations: its label with the shortcut, its count, selected
// while its branch shows; a click goes there (or back to its root when it already shows).
ShellDestination {
    id: destination

    required property HomeShellViewModel viewModel
    required property int branch

    anchors.horizontalCenter: parent.horizontalCenter
    label: destination.viewModel.railLabels[destination.branch]
    selected: destination.viewModel.currentBranch === destination.branch
    count: destination.viewModel.counts[destination.branch]
    onClicked: destination.viewModel.go(destination.branch)
}
