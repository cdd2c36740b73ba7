import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One entry of a row-actions menu: its glyph, label and subtitle in `ink` (`danger` when
// destructive), tinted while hovered or focused; a chevron at its end when it opens a submenu.
// As the delegate of a cascading submenu's entry it takes its look from that submenu.
T.MenuItem {
    id: item

    // The cascading submenu this entry opens (a RowActionsMenu), when it is a submenu's entry.
    readonly property var sub: subMenu
    property string glyph: sub ? sub.entryIcon : ""
    property bool hasCheck: sub ? sub.entryHasCheck : false
    property bool isChecked: sub ? sub.entryChecked : false
    property string subtitle: sub ? sub.entrySubtitle : ""
    property bool destructive: sub ? sub.entryDestructive : false
    property bool touch: false
    property bool opensSubmenu: sub !== null
    readonly property color ink: destructive ? AppTheme.colors.danger : AppTheme.colors.ink

    objectName: sub ? sub.entryKey : ""
    text: sub ? sub.title : ""
    implicitWidth: leftPadding + rightPadding + contentItem.implicitWidth
    implicitHeight: Math.max(touch ? 48 : 28, contentItem.implicitHeight + (subtitle.length > 0 ? 8 : 0))
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    arrow: null
    indicator: null

    contentItem: Item {
        readonly property real gap: item.touch ? 16 : 8

        implicitWidth: glyph.width + gap + Math.max(label.implicitWidth, note.visible ? note.implicitWidth : 0)
                       + (chevron.visible ? 8 + chevron.width : 0)
        implicitHeight: Math.max(glyph.height, texts.implicitHeight)

        ActionGlyph {
            id: glyph

            anchors.verticalCenter: parent.verticalCenter
            icon: item.glyph
            hasCheck: item.hasCheck
            checked: item.isChecked
            size: item.touch ? 20 : 16
            color: item.ink
        }
        Column {
            id: texts

            anchors.verticalCenter: parent.verticalCenter
            x: glyph.width + parent.gap
            width: Math.max(0, parent.width - x - (chevron.visible ? chevron.width + 8 : 0))

            StyledText {
                id: label

                width: parent.width
                text: item.text
                textStyle: item.touch ? AppTheme.text.body : AppTheme.text.bodyDense
                color: item.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StyledText {
                id: note

                width: parent.width
                visible: item.subtitle.length > 0
                text: item.subtitle
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Icon {
            id: chevron

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: item.opensSubmenu
            name: "chevron_right"
            size: item.touch || !item.sub ? 20 : 16
            color: item.ink
        }
    }
    background: Item {
        Rectangle {
            x: 4
            width: parent.width - 8
            height: parent.height
            radius: 6
            color: item.highlighted || item.visualFocus
                   ? Qt.rgba(item.ink.r, item.ink.g, item.ink.b, item.destructive ? 0.14 : 0.10) : "transparent"
        }
    }
}
