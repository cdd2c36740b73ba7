import QtQuick
import Ravok.Design
import Ravok.Gallery

// Every text style with Turkish letters and figures.
Column {
    id: root

    spacing: 6

    PageTitle { text: "TYPE SCALE" }
    Repeater {
        model: ["hero", "display", "headline", "headlineSoft", "title", "titleLarge", "titleSoft", "heading",
            "bodyLarge", "body", "bodyDense", "small", "smallStrong", "caption", "captionTight", "micro", "overline"]

        Row {
            required property string modelData

            spacing: 16

            StyledText {
                width: 110
                text: parent.modelData
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkFaint
                anchors.verticalCenter: parent.verticalCenter
            }
            StyledText {
                width: 820
                text: "Ravok: Ğğ Şş İı Çç Öö Üü 0123456789"
                textStyle: AppTheme.text[parent.modelData]
                elide: Text.ElideRight
            }
        }
    }
    PageTitle { text: "WEIGHTS" }
    Row {
        spacing: 20

        StyledText { text: "Regular 400"; textStyle: AppTheme.text.atRegular(AppTheme.text.bodyLarge) }
        StyledText { text: "Medium 500"; textStyle: AppTheme.text.atMedium(AppTheme.text.bodyLarge) }
        StyledText { text: "SemiBold 600"; textStyle: AppTheme.text.title }
        StyledText { text: "Strong 700"; textStyle: AppTheme.text.atStrong(AppTheme.text.bodyLarge) }
    }
}
