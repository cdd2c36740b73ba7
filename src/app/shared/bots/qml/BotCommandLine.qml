import QtQuick
import Ravok.Design
import Ravok.Bots

// One command on a card or a page: its token in the primary colour, two blanks, its description
// in the secondary colour; cut after `maxLines` when given (0: wraps freely). The bot's words are
// escaped before they are marked up.
StyledText {
    id: line

    property string name
    property string description
    property int maxLines: 0

    text: BotWords.commandLine(name, description, AppTheme.colors.ink, AppTheme.colors.inkSoft)
    textFormat: Text.RichText
    textStyle: AppTheme.text.bodyDense
    wrapMode: Text.Wrap
    maximumLineCount: maxLines > 0 ? maxLines : 10000
    elide: maxLines > 0 ? Text.ElideRight : Text.ElideNone
}
