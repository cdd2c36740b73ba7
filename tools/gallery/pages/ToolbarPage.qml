import QtQuick
import Ravok.Design
import Ravok.Gallery

// The bulk toolbar over a members list: five selected with three of four verbs shown, the compact
// layout with one selected, and a page with no applicable verb.
Column {
    id: page

    width: parent ? parent.width : 1000
    spacing: 10

    PageTitle { text: "NORMAL, FOUR VERBS GIVEN" }
    BulkToolbar {
        width: 620
        count: 5
        verbs: [
            BulkVerb { label: "Kick"; icon: "person_remove_outlined"; key: "bulk-kick" },
            BulkVerb { label: "Ban"; icon: "block"; key: "bulk-ban" },
            BulkVerb { label: "Mute"; icon: "mic_off"; key: "bulk-mute" },
            BulkVerb { label: "Warn"; icon: "warning_amber"; key: "bulk-warn" }
        ]
    }
    PageTitle { text: "COMPACT" }
    BulkToolbar {
        width: 420
        compact: true
        count: 1
        verbs: [BulkVerb { label: "Kick"; icon: "person_remove_outlined"; key: "bulk-kick" }]
    }
    PageTitle { text: "NO APPLICABLE VERB" }
    BulkToolbar { width: 620; count: 12 }
    PageTitle { text: "SELECTED ROWS BELOW IT" }
    SelectionScope {
        width: 620
        height: 3 * 48
        items: ["ada", "grace", "sule"]
        controller: SelectionController { id: picked; Component.onCompleted: selectAll(["ada", "sule"]) }

        Column {
            Repeater {
                model: [["ada", "Ada Lovelace"], ["grace", "Grace Hopper"], ["sule", "Şule Yıldız"]]

                SelectableRow {
                    id: entry

                    required property var modelData

                    itemId: modelData[0]
                    width: 620
                    height: 48

                    DesignRow {
                        width: 620
                        dense: true
                        title: entry.modelData[1]
                        selected: entry.selected
                        tappable: true
                        leading: UserAvatar { userId: entry.modelData[0]; name: entry.modelData[1]; size: 28 }
                        onTapped: (modifiers) => entry.tap(modifiers)
                    }
                }
            }
        }
    }
}
