import QtQuick
import Ravok.Design

// "Push to talk" while push-to-talk is the input mode (`shown`), else nothing; in the colour and
// alignment given.
StyledText {
    property bool shown: false

    objectName: "push-to-talk-caption"
    visible: shown
    text: qsTrId("voicePushToTalk")
    textStyle: AppTheme.text.caption
    color: AppTheme.colors.inkFaint
    maximumLineCount: 1
    elide: Text.ElideRight
}
