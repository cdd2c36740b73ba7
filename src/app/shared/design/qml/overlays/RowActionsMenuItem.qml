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

    contentItem: ActionFace {
        glyph: item.glyph
        hasCheck: item.hasCheck
        checked: item.isChecked
        glyphSize: item.touch ? 20 : 16
        gap: item.touch ? 16 : 8
        label: item.text
        labelStyle: item.touch ? AppTheme.text.body : AppTheme.text.bodyDense
        subtitle: item.subtitle
        ink: item.ink
        chevron: item.opensSubmenu
        chevronSize: item.touch || !item.sub ? 20 : 16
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
