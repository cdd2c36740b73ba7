import QtQuick
import Ravok.Design

// A message's time stamp with an optional mark such as "(edited)".
StyledText {
    // A date, or undefined for none.
    property var time
    property string suffix
    property bool use24HourClock: false

    objectName: "message-time"
    text: ThreadRules.messageTime(time, Qt.uiLanguage, use24HourClock, suffix)
    textStyle: AppTheme.text.caption
    color: AppTheme.colors.inkFaint
}
