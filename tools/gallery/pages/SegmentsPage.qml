import QtQuick
import Ravok.Design
import Ravok.Gallery

// Segmented controls: normal and compact, a pending and an unavailable option, no selection,
// stretched with a long label, and read-only.
Column {
    id: page

    width: parent ? parent.width : 1000
    spacing: 10

    PageTitle { text: "NORMAL AND COMPACT" }
    SegmentedControl {
        selected: "medium"
        options: [{ value: "off", label: "Off" }, { value: "medium", label: "Medium" }, { value: "high", label: "High" }]
    }
    SegmentedControl {
        compact: true
        selected: "ptt"
        options: [{ value: "open", label: "Open mic" }, { value: "ptt", label: "Push to talk" }]
    }
    PageTitle { text: "PENDING, UNAVAILABLE AND NONE SELECTED" }
    SegmentedControl {
        selected: "off"
        options: [{ value: "off", label: "Off" }, { value: "medium", label: "Medium" },
                  { value: "high", label: "High", pending: true }]
    }
    SegmentedControl {
        selected: "medium"
        options: [{ value: "off", label: "Off" }, { value: "medium", label: "Medium" },
                  { value: "high", label: "High", enabled: false }]
    }
    SegmentedControl {
        selected: "nothing"
        options: [{ value: "a", label: "Members" }, { value: "b", label: "Bans" }, { value: "c", label: "Invites" }]
    }
    PageTitle { text: "STRETCHED AND READ-ONLY" }
    SegmentedControl {
        width: 520
        stretch: true
        selected: "720"
        options: [{ value: "480", label: "480p" }, { value: "720", label: "720p" },
                  { value: "1080", label: "1080p at sixty frames per second with sound" }]
    }
    SegmentedControl {
        readOnly: true
        selected: "friends"
        options: [{ value: "friends", label: "Mutual friends" }, { value: "servers", label: "Mutual servers" }]
    }
}
