pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design

// The frame of the sign-in and create-account pages: the brand panel beside the form on wide
// windows (400 wide, the form centred and at most 380 wide), above it on compact ones (the form on
// a sheet with rounded top corners, at most 440 wide).
Rectangle {
    id: root

    property string headline
    property bool canGoBack: false
    default property alias form: formColumn.data
    readonly property bool compact: !AppTheme.desktopSurfaces(width, height)

    signal back()
    signal toggleTheme(bool nowDark)

    color: AppTheme.dark ? AppTheme.colors.canvas : AppTheme.colors.surface

    component Panel: Rectangle {
        id: panel

        property bool wide: true

        color: AppTheme.colors.accentSoft
        implicitHeight: panelColumn.implicitHeight + 48

        Row {
            id: chrome

            x: 16
            y: 12
            width: parent.width - 32
            height: 40
            spacing: 8

            IconButton {
                objectName: "auth-stage-back"
                visible: root.canGoBack
                glyph: "arrow_back"
                label: qsTrId("accountBack")
                onClicked: root.back()
            }
            AppMark {
                anchors.verticalCenter: parent.verticalCenter
                size: 24
                withName: true
                width: chrome.width - (root.canGoBack ? 96 : 48)
            }
            IconButton {
                objectName: "auth-stage-theme"
                glyph: AppTheme.dark ? "light_mode" : "dark_mode"
                label: AppTheme.dark ? qsTrId("accountSwitchToLight") : qsTrId("accountSwitchToDark")
                onClicked: root.toggleTheme(AppTheme.dark)
            }
        }
        Column {
            id: panelColumn

            x: 32
            width: parent.width - 64
            y: panel.wide ? Math.max(chrome.y + chrome.height + 16, (parent.height - implicitHeight) / 2)
                          : chrome.y + chrome.height + 16
            spacing: 14

            StyledText {
                objectName: "auth-stage-headline"
                width: parent.width
                text: root.headline
                textStyle: panel.wide ? AppTheme.text.hero : AppTheme.text.display
                color: AppTheme.colors.ink
                wrapMode: Text.Wrap
            }
            Repeater {
                model: [
                    { icon: "lock", lit: true, id: "accountLineEncrypted" },
                    { icon: "headset_mic", lit: true, id: "accountLineCalls" },
                    { icon: "public", lit: false, id: "accountLineCommunities" }
                ]
                delegate: Row {
                    id: line

                    required property var modelData

                    width: panelColumn.width
                    spacing: 10
                    Icon {
                        name: line.modelData.icon
                        size: 18
                        color: line.modelData.lit ? AppTheme.colors.positive : AppTheme.colors.inkSoft
                    }
                    StyledText {
                        width: parent.width - 28
                        text: qsTrId(line.modelData.id)
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Panel {
        visible: !root.compact
        width: 400
        height: root.height
        wide: true
    }

    Flickable {
        id: scroll

        x: root.compact ? 0 : 400
        width: root.width - x
        height: root.height
        contentHeight: stack.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: stack

            width: scroll.width

            Panel {
                visible: root.compact
                width: parent.width
                wide: false
            }
            Item {
                width: parent.width
                height: root.compact ? formColumn.implicitHeight + 48
                                     : Math.max(scroll.height, formColumn.implicitHeight + 64)

                // The compact sheet: rounded top corners over the brand tint.
                Rectangle {
                    visible: root.compact
                    anchors.fill: parent
                    color: AppTheme.colors.accentSoft
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: root.color
                    }
                    Rectangle {
                        y: 20
                        width: parent.width
                        height: parent.height - 20
                        color: root.color
                    }
                }
                Column {
                    id: formColumn

                    width: Math.min(root.compact ? 440 : 380, parent.width - 32)
                    x: (parent.width - width) / 2
                    y: root.compact ? 24 : Math.max(32, (parent.height - implicitHeight) / 2)
                    spacing: 12
                }
            }
        }
    }
}
