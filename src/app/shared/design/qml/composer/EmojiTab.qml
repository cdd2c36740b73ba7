import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One group tab of the emoji picker: its icon, in `accent` while its section is marked.
T.Button {
    id: tab

    required property string modelData
    property EmojiPickerModel picker: null

    signal jump(string sectionId)

    objectName: "emoji-group-" + modelData
    height: 36
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: picker ? picker.sectionName(modelData) : ""
    onClicked: jump(modelData)

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: tab.picker ? tab.picker.tabIcon(tab.modelData) : "circle"
            size: 18
            color: tab.picker && tab.picker.markedSection === tab.modelData ? AppTheme.colors.accent
                                                                            : AppTheme.colors.inkFaint
        }
    }
    background: Item {}
    HoverLabel {
        text: tab.Accessible.name
        visible: tab.hovered
    }
}
