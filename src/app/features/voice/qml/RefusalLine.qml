import QtQuick
import Ravok.Design

// A line under the room's row that explains a refused camera or share (the desktop has no
// settings page to open for them), in the given colour.
StyledText {
    property bool compact: false

    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    textStyle: AppTheme.text.small
    color: AppTheme.colors.caution
}
