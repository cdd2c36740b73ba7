import QtQuick
import Ravok.Design

// The small upper-case heading of a list section (upper-cased by the language's rules; screen
// readers hear the text as written), with an optional element at its end.
Item {
    id: label

    property string text
    property bool dense: false
    // left, top, right, bottom; the dense or roomy defaults when unset.
    property var insets: null
    property Item trailing: null
    readonly property var edges: insets ? insets : (dense ? [8, 12, 8, 6] : [16, 16, 16, 6])

    implicitWidth: 240
    implicitHeight: edges[1] + Math.max(shown.implicitHeight, trailing ? trailing.height : 0) + edges[3]
    Accessible.role: Accessible.Heading
    Accessible.name: text

    StyledText {
        id: shown

        objectName: "section-label-text"
        x: label.edges[0]
        y: label.edges[1]
        width: parent.width - label.edges[0] - label.edges[2] - (label.trailing ? label.trailing.width + 8 : 0)
        text: DesignLabels.sectionText(label.text, Qt.uiLanguage)
        textStyle: AppTheme.text.overline
        color: AppTheme.colors.inkFaint
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }
    onTrailingChanged: {
        if (trailing) {
            trailing.parent = label
            trailing.anchors.right = label.right
            trailing.anchors.rightMargin = Qt.binding(() => label.edges[2])
            trailing.y = Qt.binding(() => label.edges[1])
        }
    }
}
