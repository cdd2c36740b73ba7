import QtQuick
import Ravok.Design

// The form that asks for one name: its field ("name-form-field", focused, holding the initial
// text) and Save ("name-form-save"), on only while the trimmed text is not empty. Saving, by the
// button or Enter in the field, closes the form with the trimmed name.
FormDialogFrame {
    id: form

    property string initialText
    property string saveLabel
    property string label

    function save() {
        const name = OverlayRules.nameValue(field.text)
        if (name !== undefined)
            OverlayPresenter.close(form, name)
    }

    InputField {
        id: field

        objectName: "name-form-field"
        width: parent.width
        label: form.label
        text: form.initialText
        radius: 4
        focus: true
    }
    FormDialogActions {
        width: parent.width

        FilledButton {
            objectName: "name-form-save"
            text: form.saveLabel
            enabled: OverlayRules.canSaveName(field.text)
            onClicked: form.save()
        }
    }
    Connections {
        target: field.field

        function onAccepted() { form.save() }
    }
}
