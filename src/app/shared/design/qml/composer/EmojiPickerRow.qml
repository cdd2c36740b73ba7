import QtQuick
import Ravok.Design

// One row of the emoji picker's grid: a section heading, or a row of cells.
Item {
    id: row

    required property bool heading
    required property string sectionName
    required property string sectionLabel
    required property var cells
    required property EmojiPickerModel picker

    width: ListView.view ? ListView.view.width : 0
    height: picker.extent

    StyledText {
        visible: row.heading
        x: 4
        width: parent.width - 4
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        text: row.sectionLabel
        textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.small), 11, 1.3)
        font.letterSpacing: 1.1
        color: AppTheme.colors.inkFaint
        elide: Text.ElideRight
        Accessible.name: row.sectionName
    }
    Row {
        visible: !row.heading

        Repeater {
            model: row.heading ? [] : row.cells
            delegate: EmojiCell {}
            onItemAdded: (index, item) => { (item as EmojiCell).picker = row.picker }
        }
    }
}
