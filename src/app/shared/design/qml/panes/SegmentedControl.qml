pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The one-of-several switch: labelled segments in one outlined box. The selected segment carries
// an accent ring and accent dividers on its sides; a pending option is dimmed, an unavailable one
// dimmed and struck through, and neither reacts. A tap emits `picked` with the segment's value,
// also for the selected one: the control keeps no selection of its own. A `readOnly` control (one
// without a handler) is drawn at 55 % opacity and nothing in it reacts. Each tappable segment is a focus stop pressed by Enter or Space.
Rectangle {
    id: control

    // [{value, label, enabled (default true), pending (default false), key}]
    property var options: []
    property var selected: undefined
    property bool readOnly: false
    property bool stretch: false
    property bool compact: false

    readonly property var states: PaneRules.segments(options, selected, readOnly)

    signal picked(var value)
    readonly property real segmentHeight: compact ? 28 : 32
    readonly property real dividers: Math.max(0, options.length - 1)

    implicitWidth: segments.implicitWidth + 2
    implicitHeight: segmentHeight + 2
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: AppTheme.colors.line
    opacity: readOnly ? 0.55 : 1

    Row {
        id: segments

        x: 1
        y: 1

        Repeater {
            id: repeater

            model: control.options.length

            Row {
                id: slot

                required property int index
                readonly property var option: control.options[index]
                readonly property var state: control.states[index] ?? ({})

                Rectangle {
                    objectName: "segment-divider"
                    width: 1
                    height: control.segmentHeight
                    visible: slot.index > 0
                    color: slot.state.accentDividerBefore ? AppTheme.colors.accent : AppTheme.colors.line
                }
                T.AbstractButton {
                    id: segment

                    objectName: slot.option.key ?? ""
                    width: control.stretch ? (control.width - 2 - control.dividers) / Math.max(1, control.options.length)
                                           : implicitWidth
                    height: control.segmentHeight
                    implicitWidth: label.implicitWidth
                    enabled: slot.state.tappable === true
                    hoverEnabled: true
                    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
                    checkable: false
                    Accessible.role: Accessible.Button
                    Accessible.name: slot.option.label
                    Accessible.checkable: true
                    Accessible.checked: slot.state.selected === true
                    onClicked: control.picked(slot.option.value)

                    background: Rectangle {
                        radius: slot.index === 0 || slot.index === control.options.length - 1 ? 7 : 0
                        color: segment.hovered || segment.down ? AppTheme.colors.hover : "transparent"
                        FocusRing { shown: segment.visualFocus; radius: 6 }
                    }
                    StyledText {
                        id: label

                        objectName: "segment-label"
                        width: segment.width
                        height: segment.height
                        leftPadding: control.compact ? 8 : 12
                        rightPadding: leftPadding
                        text: slot.option.label
                        textStyle: control.compact ? AppTheme.text.caption : AppTheme.text.smallStrong
                        color: slot.state.dimmed ? AppTheme.colors.inkFaint
                             : slot.state.selected ? AppTheme.colors.accent : AppTheme.colors.inkSoft
                        font.strikeout: slot.state.struck === true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    // The ring: a band just outside the segment, rounded only on the box's outer corners.
                    Item {
                        objectName: "segment-ring"
                        x: -1
                        y: -1
                        width: parent.width + 2
                        height: parent.height + 2
                        visible: slot.state.selected === true

                        Item {
                            width: parent.width / 2
                            height: parent.height
                            clip: true

                            Rectangle {
                                width: segment.width + 2
                                height: parent.height
                                radius: slot.index === 0 ? 8 : 0
                                color: "transparent"
                                border.width: 1
                                border.color: AppTheme.colors.accent
                            }
                        }
                        Item {
                            x: parent.width / 2
                            width: parent.width / 2
                            height: parent.height
                            clip: true

                            Rectangle {
                                x: -parent.x
                                width: segment.width + 2
                                height: parent.height
                                radius: slot.index === control.options.length - 1 ? 8 : 0
                                color: "transparent"
                                border.width: 1
                                border.color: AppTheme.colors.accent
                            }
                        }
                    }
                }
            }
        }
    }
}
