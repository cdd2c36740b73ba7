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

    property RowActionsMenu menu: null
    property T.MenuItem item: null
    property Item view: null
    property RowActionsMenu submenu: null

    property Component entryComponent: Component { RowActionsMenuItem {} }
    property Component dividerComponent: Component { MenuDivider {} }
    property Component hostComponent: Component { ViewHost {} }
    property Component submenuComponent: Component { RowActionsMenu {} }

    function attach(parentMenu: RowActionsMenu, at: int) {
        menu = parentMenu
        const model = menu.entries
        switch (kind) {
        case RowActionsModel.Divider:
            view = dividerComponent.createObject(null)
            menu.insertItem(at, view)
            break
        case RowActionsModel.Submenu:
            submenu = submenuComponent.createObject(null, {
                request: Qt.binding(() => entry.menu.request),
                entries: model.submenuModel(at),
                title: Qt.binding(() => entry.label),
                entryKey: Qt.binding(() => entry.key),
                entryIcon: Qt.binding(() => entry.icon),
                entryHasCheck: Qt.binding(() => entry.hasCheck),
                entryChecked: Qt.binding(() => entry.checked),
                entrySubtitle: Qt.binding(() => entry.subtitle),
                entryDestructive: Qt.binding(() => entry.destructive)
            })
            submenu.aboutToShow.connect(() => submenu.measure())
            menu.insertMenu(at, submenu)
            break
        case RowActionsModel.Item:
            item = entryComponent.createObject(null, {
                objectName: Qt.binding(() => entry.key),
                text: Qt.binding(() => entry.label),
                glyph: Qt.binding(() => entry.icon),
                hasCheck: Qt.binding(() => entry.hasCheck),
                isChecked: Qt.binding(() => entry.checked),
                subtitle: Qt.binding(() => entry.subtitle),
                destructive: Qt.binding(() => entry.destructive),
                opensSubmenu: Qt.binding(() => entry.hasSubmenu),
                touch: model.touch
            })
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
