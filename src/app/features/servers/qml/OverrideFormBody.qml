pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The form's body, shared by the dialog and the page: the notice, then each channel permission with
// its line and Allow, Inherit, Deny over the form's working copy.
Column {
    id: body

    required property OverrideFormModel viewModel

    objectName: "override-form-body"
    spacing: 0

    NoticeStrip {
        objectName: "override-form-notice"
        x: 24
        width: parent.width - 48
        icon: body.viewModel?.noticeGlyph ?? ""
        text: body.viewModel?.noticeText ?? ""
    }
    Item {
        width: 1
        height: 8
    }
    Repeater {
        model: body.viewModel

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
                readOnly: body.viewModel.readOnly
                selected: permission.setting
                options: [
                    {value: 0, label: qsTrId("channelDoorOverrideAllow"), key: permission.key + "-allow"},
                    {value: 1, label: qsTrId("channelDoorOverrideInherit"), key: permission.key + "-inherit"},
                    {value: 2, label: qsTrId("channelDoorOverrideDeny"), key: permission.key + "-deny"}
                ]
                onPicked: value => body.viewModel.choose(permission.index, value)
            }
        }
    }
}
