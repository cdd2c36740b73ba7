pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// The bar that replaces a page's header while rows are selected: the count ("5 selected"), the
// first three verbs (each behind a destructive confirmation; a cancelled one runs nothing and
// keeps the selection) and Clear. 48 pixels high in the compact layout, 56 otherwise.
Rectangle {
    id: bar

    property int count: 0
    property list<BulkVerb> verbs
    property bool compact: false

    signal clearRequested()

    objectName: "bulk-toolbar"
    implicitWidth: 480
    implicitHeight: RowRules.bulkHeight(compact)
    color: AppTheme.colors.canvas

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.colors.line
    }
    Row {
        id: buttons

        x: bar.width - 6 - width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Repeater {
            model: Math.min(bar.verbs.length, RowRules.bulkVerbsShown())

            DangerButton {
                required property int index
                // Null for a moment while a shorter list replaces the verbs, before this button goes.
                readonly property BulkVerb verb: index < bar.verbs.length ? bar.verbs[index] : null

                objectName: verb ? verb.key : ""
                text: verb ? verb.label : ""
                glyph: verb ? verb.icon : ""
                onClicked: if (verb) verb.trigger(bar.count)
            }
        }
        TextButton {
            objectName: "bulk-toolbar-clear"
            text: qsTrId("bulkClear")
            onClicked: bar.clearRequested()
        }
    }
    StyledText {
        objectName: "bulk-toolbar-count"
        x: 16
        width: buttons.x - 4 - x
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId("bulkSelectedCount").arg(bar.count)
        textStyle: bar.compact ? AppTheme.text.atMedium(AppTheme.text.body) : AppTheme.text.headlineSoft
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
