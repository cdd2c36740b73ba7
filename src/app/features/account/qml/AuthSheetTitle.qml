import QtQuick
import Ravok.Design

// The form title of the account pages: 24 points, weight 600, in the strong text colour.
StyledText {
    textStyle: AppTheme.text.headline
    color: AppTheme.colors.ink
    wrapMode: Text.Wrap
}
