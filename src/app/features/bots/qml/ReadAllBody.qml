import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.Bots

// "Read every message?": an eye, the title, what reading everything means, the maker's reason in a
// shaded box when there is one, the note, then "Don't allow" and "Allow" side by side; the button
// of the current answer has the selected look.
Column {
    id: root

    required property ReadAllModel model
    readonly property real inset: root.model.inDialog ? 24 : 16

    objectName: "read-all-body"
    spacing: 12

    component AnswerButton: T.Button {
        id: answer

        property bool chosen: false

        implicitHeight: 44
        hoverEnabled: true
        contentItem: StyledText {
            text: answer.text
            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 8
            color: answer.chosen ? AppTheme.colors.accentSoft : answer.hovered ? AppTheme.colors.hover : "transparent"
            border.width: answer.chosen ? 2 : 1
            border.color: answer.chosen ? AppTheme.colors.accent : AppTheme.colors.line
            FocusRing { shown: answer.visualFocus }
        }
    }

    Icon {
        x: root.inset
        name: "visibility_outlined"
        size: 28
        color: AppTheme.colors.accent
    }
    StyledText {
        x: root.inset
        width: root.width - 2 * root.inset
        text: root.model.title
        textStyle: AppTheme.text.title
        wrapMode: Text.Wrap
    }
    StyledText {
        x: root.inset
        width: root.width - 2 * root.inset
        text: root.model.body
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    Rectangle {
        x: root.inset
        width: root.width - 2 * root.inset
        visible: root.model.reason.length > 0
        implicitHeight: says.implicitHeight + 24
        radius: 8
        color: AppTheme.colors.raised

        Column {
            id: says

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 4

            StyledText {
                text: qsTrId("botReadAllMakerSays")
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
            StyledText {
                objectName: "read-all-reason"
                width: parent.width
                text: root.model.reason
                wrapMode: Text.Wrap
            }
        }
    }
    StyledText {
        x: root.inset
        width: root.width - 2 * root.inset
        text: root.model.note
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    Row {
        x: root.inset
        width: root.width - 2 * root.inset
        spacing: 12

        AnswerButton {
            objectName: "read-all-deny"
            width: (parent.width - 12) / 2
            text: qsTrId("botReadAllDeny")
            chosen: root.model.answer === 0
            onClicked: root.model.answerWith(false)
        }
        AnswerButton {
            objectName: "read-all-allow"
            width: (parent.width - 12) / 2
            text: qsTrId("botReadAllAllow")
            chosen: root.model.answer === 1
            onClicked: root.model.answerWith(true)
        }
    }
}
