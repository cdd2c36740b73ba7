import QtQuick
import Ravok.Design

// A small heading inside a popover, in `overline` and `inkFaint`.
StyledText {
    leftPadding: 12
    topPadding: 8
    rightPadding: 12
    bottomPadding: 4
    textStyle: AppTheme.text.overline
    color: AppTheme.colors.inkFaint
    elide: Text.ElideRight
}
