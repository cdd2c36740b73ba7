import QtQuick

// Text in one of the design styles. Always plain text: names and labels are never read as markup.
Text {
    property textStyle textStyle: AppTheme.text.body

    font: textStyle.font
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.FixedHeight
    textFormat: Text.PlainText
    color: AppTheme.colors.ink
}
