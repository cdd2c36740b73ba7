import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// Open mic or push to talk, and push to talk's shortcut while it is chosen.
Column {
    id: root

    required property PushToTalkControlModel model

    spacing: 8

    StyledText {
        width: root.width
        text: root.model.title
        textStyle: AppTheme.text.atMedium(AppTheme.text.small)
        color: AppTheme.colors.ink
    }
    SegmentedControl {
        objectName: "voice_video_input_mode"
        width: root.width
        stretch: true
        options: root.model.options
        selected: root.model.selected
        onPicked: value => root.model.pick(value)
    }
    StyledText {
        width: root.width
        text: root.model.line
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    StyledText {
        visible: root.model.fieldShown
        width: root.width
        text: root.model.fieldLabel
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        Accessible.ignored: true
    }
    ShortcutField {
        visible: root.model.fieldShown
        width: root.width
        control: root.model
    }
    ShortcutNote {
        visible: root.model.refusalLine !== ""
        width: root.width
        line: root.model.refusalLine
    }
}
