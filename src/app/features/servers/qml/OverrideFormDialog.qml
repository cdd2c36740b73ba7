pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// One exception's form: the target as the title, "Channel exception" below it, Save unless it is
// read-only; the notice, then each channel permission with its line and Allow, Inherit, Deny.
// Save closes it with the working copy; anything else closes it with nothing.
FocusScope {
    id: root

    required property OverrideFormModel viewModel

    objectName: "override-form"
    width: 480
    implicitHeight: header.height + body.implicitHeight + 24

    Connections {
        target: root.viewModel

        function onCloseRequested(saved: bool) {
            OverlayPresenter.close(root, saved)
        }
    }

    PaneHeader {
        id: header

        x: 8
        width: parent.width - 8
        title: root.viewModel.title
        subtitle: qsTrId("overridesFormSubtitle")
        compact: true

        TextButton {
            objectName: "override-form-save"
            visible: !root.viewModel.readOnly
            text: qsTrId("overridesFormSave")
            onClicked: root.viewModel.save()
        }
    }
    Column {
        id: body

        y: header.height
        width: parent.width
        spacing: 0

        NoticeStrip {
            objectName: "override-form-notice"
            x: 24
            width: parent.width - 48
            icon: root.viewModel.noticeGlyph
            text: root.viewModel.noticeText
        }
        Item {
            width: 1
            height: 8
        }
        Repeater {
            model: root.viewModel

            delegate: Item {
                id: permission

                required property int index
                required property string key
                required property string label
                required property string description
                required property int setting

                objectName: permission.key
                width: body.width
                height: Math.max(texts.implicitHeight, segments.implicitHeight) + 16

                Column {
                    id: texts

                    x: 24
                    width: parent.width - 48 - segments.width - 12
                    anchors.verticalCenter: parent.verticalCenter

                    StyledText {
                        width: parent.width
                        text: permission.label
                        textStyle: AppTheme.text.body
                        color: AppTheme.colors.ink
                        elide: Text.ElideRight
                    }
                    StyledText {
                        width: parent.width
                        text: permission.description
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
                SegmentedControl {
                    id: segments

                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    compact: true
                    readOnly: root.viewModel.readOnly
                    selected: permission.setting
                    options: [
                        {value: 0, label: qsTrId("channelDoorOverrideAllow"), key: permission.key + "-allow"},
                        {value: 1, label: qsTrId("channelDoorOverrideInherit"), key: permission.key + "-inherit"},
                        {value: 2, label: qsTrId("channelDoorOverrideDeny"), key: permission.key + "-deny"}
                    ]
                    onPicked: value => root.viewModel.choose(permission.index, value)
                }
            }
        }
    }
}
