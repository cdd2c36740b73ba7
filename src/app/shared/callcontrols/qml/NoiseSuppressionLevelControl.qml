import QtQuick
import Ravok.Design
import Ravok.CallControls

// Off, Medium or High for the microphone, with the chosen level's description and at most one
// status row below: the spinner while this device is checked for High, or a warning.
Column {
    id: root

    property alias keyPrefix: levels.keyPrefix
    property bool compact: false
    property alias reportsPicks: levels.reportsPicks
    readonly property NoiseSuppressionLevelModel model: NoiseSuppressionLevelModel { id: levels }

    spacing: 0

    StyledText {
        width: root.width
        text: qsTrId("noiseTitle")
        textStyle: root.compact ? AppTheme.text.body : AppTheme.text.atMedium(AppTheme.text.small)
        color: AppTheme.colors.ink
    }
    Item { width: 1; height: root.compact ? 6 : 8 }
    SegmentedControl {
        objectName: root.keyPrefix
        width: root.width
        stretch: true
        compact: root.compact
        readOnly: !root.model.takesPicks
        selected: root.model.selected
        options: root.model.options
        onPicked: value => root.model.pick(value)
    }
    Item { width: 1; height: root.compact ? 6 : 8 }
    StyledText {
        width: root.width
        text: root.model.line
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    Row {
        objectName: root.keyPrefix + "-checking"
        visible: root.model.checking
        topPadding: 6
        spacing: 6

        CircularProgress {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            lineWidth: 1.5
        }
        StyledText {
            text: root.model.statusText
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
        }
    }
    Row {
        objectName: root.keyPrefix + "-warning"
        visible: root.model.warning
        width: root.width
        topPadding: 6
        spacing: 6

        Icon {
            name: "error_outline"
            size: 16
            color: AppTheme.colors.caution
        }
        StyledText {
            width: parent.width - 22
            text: root.model.statusText
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
    }
}
