import QtQuick
import Ravok.Design

// A section caption inside a gallery page.
StyledText {
    textStyle: AppTheme.text.overline
    color: AppTheme.colors.inkFaint
    topPadding: 12
}
