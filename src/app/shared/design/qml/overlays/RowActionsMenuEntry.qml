import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One row of a row-actions model inside a menu: it makes the matching menu entry (a divider, an
// entry, a cascading submenu, or the view of a builder, caption, slot or footer), inserts it at
// its place and keeps it up to date while the list changes; it takes the entry out again when the
// row goes.
QtObject {
    id: entry

    required property int index
    required property int kind
    required property string label
    required property string icon
    required property string key
    required property bool destructive
    required property bool hasCheck
    required property bool checked
    required property string subtitle
    required property bool hasSubmenu

    // The menu this row sits in, and the submenu it opens: RowActionsMenus, which are loaded by
    // name because a menu holds its entries and a submenu entry holds a menu.
    property var menu: null
    property T.MenuItem item: null
    property Item view: null
    property var submenu: null

    property Component entryComponent: Component { RowActionsMenuItem {} }
    property Component dividerComponent: Component { MenuDivider {} }
    property Component hostComponent: Component { ViewHost {} }
    property Component submenuComponent: Qt.createComponent("RowActionsMenu.qml")

    function attach(parentMenu, at: int) {
        menu = parentMenu
        const model = menu.entries
        switch (kind) {
        case RowActionsModel.Divider:
            view = dividerComponent.createObject(null)
            menu.insertItem(at, view)
            break
        case RowActionsModel.Submenu:
            submenu = submenuComponent.createObject(null, { entries: model.submenuModel(at) })
            submenu.request = Qt.binding(() => entry.menu.request)
            submenu.title = Qt.binding(() => entry.label)
            submenu.entryKey = Qt.binding(() => entry.key)
            submenu.entryIcon = Qt.binding(() => entry.icon)
            submenu.entryHasCheck = Qt.binding(() => entry.hasCheck)
            submenu.entryChecked = Qt.binding(() => entry.checked)
            submenu.entrySubtitle = Qt.binding(() => entry.subtitle)
            submenu.entryDestructive = Qt.binding(() => entry.destructive)
            submenu.aboutToShow.connect(() => submenu.measure())
            menu.insertMenu(at, submenu)
            break
        case RowActionsModel.Item:
            item = entryComponent.createObject(null, { touch: model.touch })
            item.objectName = Qt.binding(() => entry.key)
            item.text = Qt.binding(() => entry.label)
            item.glyph = Qt.binding(() => entry.icon)
            item.hasCheck = Qt.binding(() => entry.hasCheck)
            item.isChecked = Qt.binding(() => entry.checked)
            item.subtitle = Qt.binding(() => entry.subtitle)
            item.destructive = Qt.binding(() => entry.destructive)
            item.opensSubmenu = Qt.binding(() => entry.hasSubmenu)
            item.triggered.connect(() => entry.menu.request.choose(model, entry.index))
            menu.insertItem(at, item)
            break
        default:
            view = hostComponent.createObject(null, { owner: model, row: at })
            menu.insertItem(at, view)
            break
        }
    }

    Component.onDestruction: {
        if (!menu)
            return
        if (submenu)
            menu.removeMenu(submenu)
        else if (item)
            menu.removeItem(item)
        else if (view)
            menu.removeItem(view)
    }
}
