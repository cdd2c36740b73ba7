pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// The two-pane form of settings: a 240-pixel column of categories (grouped under headings, the
// footer rows under a rule) and the selected category's page, each under its own compact header
// and in its own PaneScope and focus scope. The category list is one focus stop: while it holds
// focus, Down, Up, Home and End (repeats too) move the selection, without wrapping, and the
// selected row carries the ring. A category's page is built afresh whenever the category changes.
// `selectCategory("devices")` (or PaneRules.selectInSplit from inside the page) selects exactly as
// a click would.
Item {
    id: split

    // Marks the split for PaneRules.selectInSplit.
    readonly property bool settingsSplit: true
    property string title
    // [{id, label, icon, trailing (text), group (text or undefined), builder (Component), rowKey}]
    property var categories: []
    property var initialId: undefined
    // Rows under the categories; none draws no rule.
    default property alias footer: footerColumn.data

    readonly property var ids: categories.map(category => category.id)
    readonly property var headings: PaneRules.splitHeadings(categories.map(category => category.group))
    property string selectedId
    readonly property var selectedCategory: categories[Math.max(0, ids.indexOf(selectedId))]

    // Told after every change of the selected category.
    signal categorySelected(string id)
    // Told when a category's page has been built, for pages that are given their model afterwards.
    signal detailBuilt(string id, Item page)

    function selectCategory(id) {
        if (id === selectedId)
            return
        selectedId = PaneRules.knownId(ids, id)
        categorySelected(selectedId)
    }

    // A rebuild without the selected category shows the first one, without telling anybody.
    onIdsChanged: selectedId = PaneRules.knownId(ids, selectedId)
    // At creation, the known id of `initialId`; it is not read again.
    Component.onCompleted: selectedId = PaneRules.knownId(ids, initialId === undefined ? "" : initialId)
    implicitWidth: 900
    implicitHeight: 600

    FocusScope {
        id: column

        objectName: "settings-split-column"
        width: 240
        height: parent.height

        PaneScope {
            anchors.fill: parent

            PaneHeader {
                id: columnHeader

                width: parent.width
                compact: true
                title: split.title
            }
            Flickable {
                id: columnList

                y: columnHeader.height
                width: parent.width
                height: parent.height - y
                contentHeight: listColumn.height + 16
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                PaneScope.tracks: true

                Column {
                    id: listColumn

                    x: 8
                    y: 8
                    width: parent.width - 16

                    Item {
                        id: categoryList

                        objectName: "settings-categories"
                        width: parent.width
                        height: categoryRows.height
                        activeFocusOnTab: true
                        Accessible.role: Accessible.List
                        Keys.onPressed: (event) => {
                            const target = PaneRules.splitKeyTarget(event.key, split.ids, split.selectedId)
                            if (target === undefined) {
                                event.accepted = false
                                return
                            }
                            event.accepted = true
                            split.selectCategory(target)
                        }

                        Column {
                            id: categoryRows

                            width: parent.width

                            Repeater {
                                model: split.categories

                                Column {
                                    id: entry

                                    required property var modelData
                                    required property int index
                                    // The headings may follow the categories a moment late when an entry
                                    // comes or goes: none until they do.
                                    readonly property var heading: split.headings[index] ?? ({ kind: "", topInset: 0, group: "" })
                                    readonly property bool isSelected: modelData.id === split.selectedId

                                    width: categoryRows.width

                                    SectionLabel {
                                        width: parent.width
                                        visible: entry.heading.kind === "heading"
                                        dense: true
                                        insets: [8, entry.heading.topInset, 8, 6]
                                        text: entry.heading.group
                                    }
                                    Item {
                                        width: parent.width
                                        height: 16
                                        visible: entry.heading.kind === "gap"
                                    }
                                    DesignRow {
                                        objectName: entry.modelData.rowKey ?? ""
                                        width: parent.width
                                        dense: true
                                        focusable: false
                                        insets: [8, 4, 8, 4]
                                        radius: 6
                                        title: entry.modelData.label
                                        selected: entry.isSelected
                                        tappable: true
                                        onTapped: split.selectCategory(entry.modelData.id)
                                        leading: Icon {
                                            name: entry.modelData.icon ?? ""
                                            size: 18
                                            color: entry.isSelected ? AppTheme.colors.accent : AppTheme.colors.inkFaint
                                        }
                                        trailing: entry.modelData.trailing ? trailingText : null

                                        StyledText {
                                            id: trailingText

                                            text: entry.modelData.trailing ?? ""
                                            textStyle: AppTheme.text.caption
                                            color: AppTheme.colors.inkSoft
                                        }
                                        FocusRing {
                                            objectName: "settings-category-focus"
                                            shown: categoryList.activeFocus && entry.isSelected
                                            radius: 6
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Item {
                        objectName: "settings-split-footer-rule"
                        width: parent.width
                        height: 17
                        visible: footerColumn.children.length > 0

                        Rectangle {
                            y: 8
                            width: parent.width
                            height: 1
                            color: AppTheme.colors.line
                        }
                    }
                    Column {
                        id: footerColumn

                        width: parent.width
                    }
                }
            }
        }
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: AppTheme.colors.line
        }
    }
    FocusScope {
        id: detail

        objectName: "settings-split-detail"
        x: column.width
        width: parent.width - x
        height: parent.height

        PaneScope {
            anchors.fill: parent

            PaneHeader {
                id: detailHeader

                width: parent.width
                compact: true
                title: split.selectedCategory ? split.selectedCategory.label : ""
            }
            Repeater {
                // A new one-element model per category: the page is built from scratch.
                model: [split.selectedId]

                Loader {
                    required property string modelData

                    objectName: "settings-detail-" + modelData
                    y: detailHeader.height
                    width: detail.width
                    height: detail.height - y
                    sourceComponent: split.selectedCategory ? split.selectedCategory.builder : null
                    onLoaded: split.detailBuilt(modelData, item)
                }
            }
        }
    }
}
