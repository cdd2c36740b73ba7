import QtQuick
import Ravok.Design

// "Switched off" beside a bot that its owner turned off.
StyledText {
    text: qsTrId("botSwitchedOff")
    textStyle: AppTheme.text.caption
    color: AppTheme.colors.inkFaint
    maximumLineCount: 1
    elide: Text.ElideRight
}
