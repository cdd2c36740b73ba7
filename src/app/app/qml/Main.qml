import QtQuick
import QtQuick.Controls.Basic

ApplicationWindow {
    id: root
    objectName: "root-window"
    title: "Ravok"
    width: 1100
    height: 720
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    color: palette.window

    palette.window: "#f6f5f2"
}
