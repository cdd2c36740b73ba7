import QtQuick
import Ravok.Design

// The theme's dialog look: the `raised` ground with 14-pixel corners and a 1-pixel `line` border.
Rectangle {
    radius: 14
    color: AppTheme.colors.raised
    border.width: 1
    border.color: AppTheme.colors.line
    clip: true
}
