import QtQuick
import Ravok.Design

// A yes-or-no question in the app's dialog look ("confirm-dialog"): the title, the message, the
// typed-name prompt and field when a word must be typed, then the buttons at the right (stacked
// when they do not fit side by side). Cancel answers false and holds the focus on opening;
// confirm answers true, in the danger style when destructive, and stays off until armed. In a
// destructive question Enter confirms nothing, not even the focused button; otherwise Enter
// presses the focused button. As a notice it has the confirming button alone, focused. Every text
// is plain text.
FocusScope {
    id: dialog

    property string title
    property string message
    property string confirmLabel
    property string cancelLabel
    property string confirmKey: "confirm-dialog-confirm"
    property string cancelKey: "confirm-dialog-cancel"
    property bool destructive: true
    property bool hasTypedName: false
    property string typedName
    property bool noticeOnly: false
    readonly property bool armed: OverlayRules.armed(hasTypedName, typedName, typed.text)
    readonly property Item confirmButton: destructive ? dangerConfirm : plainConfirm

    implicitWidth: OverlayRules.confirmWidth(Window.window ? Window.window.width : 0)
    implicitHeight: surface.height

    Keys.onReturnPressed: (event) => dialog.enter(event)
    Keys.onEnterPressed: (event) => dialog.enter(event)

    function enter(event) {
        event.accepted = true
        if (destructive)
            return
        if (cancel.activeFocus)
            cancel.clicked()
        else if (confirmButton.activeFocus && confirmButton.enabled)
            confirmButton.clicked()
    }

    DialogSurface {
        id: surface

        objectName: "confirm-dialog"
        width: parent.width
        height: column.implicitHeight + 48
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        Column {
            id: column

            x: 24
            y: 24
            width: parent.width - 48

            StyledText {
                width: parent.width
                text: dialog.title
                textStyle: AppTheme.text.title
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12 }
            StyledText {
                width: parent.width
                text: dialog.message
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16; visible: dialog.hasTypedName }
            StyledText {
                objectName: "confirm-dialog-prompt"
                width: parent.width
                visible: dialog.hasTypedName
                text: qsTrId("confirmTypeToConfirm").arg(dialog.typedName)
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 6; visible: dialog.hasTypedName }
            InputField {
                id: typed

                objectName: "confirm-dialog-typed"
                width: parent.width
                visible: dialog.hasTypedName
                hint: dialog.typedName
                focus: dialog.hasTypedName
                field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
            }
            Item { width: 1; height: 24 }
            Item {
                id: buttons

                readonly property bool fits: !cancel.visible
                                             || cancel.implicitWidth + 8 + dialog.confirmButton.implicitWidth <= width

                width: parent.width
                height: fits ? dialog.confirmButton.height
                             : cancel.height + 4 + dialog.confirmButton.height

                TextButton {
                    id: cancel

                    objectName: dialog.cancelKey
                    visible: !dialog.noticeOnly
                    x: buttons.fits ? parent.width - dialog.confirmButton.width - 8 - width : parent.width - width
                    text: dialog.cancelLabel
                    focus: !dialog.hasTypedName && !dialog.noticeOnly
                    onClicked: OverlayPresenter.close(dialog, false)
                }
                TextButton {
                    id: plainConfirm

                    objectName: visible ? dialog.confirmKey : ""
                    visible: !dialog.destructive
                    x: parent.width - width
                    y: buttons.fits ? 0 : cancel.height + 4
                    text: dialog.confirmLabel
                    enabled: dialog.armed
                    focus: dialog.noticeOnly
                    onClicked: OverlayPresenter.close(dialog, true)
                }
                DangerButton {
                    id: dangerConfirm

                    objectName: visible ? dialog.confirmKey : ""
                    visible: dialog.destructive
                    x: parent.width - width
                    y: buttons.fits ? 0 : cancel.height + 4
                    text: dialog.confirmLabel
                    enabled: dialog.armed
                    onClicked: OverlayPresenter.close(dialog, true)
                }
            }
        }
    }
}
