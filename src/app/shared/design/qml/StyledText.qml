import QtQuick
import Ravok.Design

// Text in one of the design styles. Always plain text: names and labels are never read as markup.
Text {
    // A textStyle value (Qt 6.4 cannot declare properties of module value types).
    property var textStyle: AppTheme.text.body

    font: textStyle.font
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.FixedHeight
    textFormat: Text.PlainText
    color: AppTheme.colors.ink
}
