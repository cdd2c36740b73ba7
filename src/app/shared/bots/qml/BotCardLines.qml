pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Bots

// What a bot's user card says of it, under its header.
Column {
    id: lines

    property bool deleted: false
    property bool readAll: false
    property bool switchedOff: false
    // RowActionStyle: 0 menu (tighter), 1 sheet.
    property int style: 0

    spacing: style === 0 ? 2 : 4

    Repeater {
        model: BotWords.cardLines(lines.deleted, lines.readAll, lines.switchedOff, Qt.uiLanguage)

        StyledText {
            required property string modelData

            width: lines.width
            text: modelData
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
    }
}
