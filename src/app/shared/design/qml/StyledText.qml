import QtQuick
import Ravok.Design

// Text in one of the design styles. Always plain text: names and labels are never read as markup.
// The style's font is bound part by part: a use that sets one part (`font.underline: true`,
// `font.pixelSize: 14`) replaces that part's binding only, where beside a binding of the whole
// font it would drop that binding, and the text would fall back to the platform's family.
Text {
    // A textStyle value (Qt 6.4 cannot declare properties of module value types).
    property var textStyle: AppTheme.text.body

    font.family: textStyle.family
    font.pixelSize: textStyle.pixelSize
    font.weight: textStyle.weight
    font.letterSpacing: textStyle.letterSpacing
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.FixedHeight
    textFormat: Text.PlainText
    color: AppTheme.colors.ink
}
