import QtQuick
import QtQuick.Controls.Basic
import Ravok.App

ApplicationWindow {
    id: root

    required property RootViewModel viewModel

    objectName: "root-window"
    title: root.viewModel.title
    width: 1100
    height: 720
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    color: palette.window

    palette.window: "#f6f5f2"
}
