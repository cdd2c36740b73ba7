import QtQuick
import Ravok.Design

// One option of a preference: its icon (accent when chosen), label, description and, when chosen,
// a check mark announced as "Selected".
DesignRow {
    id: row

    property string icon
    property string description
    property bool chosen: false

    subtitle: description
    selected: chosen
    tappable: true
    leading: Icon {
        name: row.icon
        size: 22
        color: row.chosen ? AppTheme.colors.accent : AppTheme.colors.inkSoft
    }
    trailing: row.chosen ? mark : null
    Accessible.checked: row.chosen

    Icon {
        id: mark

        objectName: "choice-selected"
        visible: row.chosen
        name: "check"
        size: 20
        color: AppTheme.colors.accent
        Accessible.ignored: false
        Accessible.name: qsTrId("settingsSelected")
    }
}
