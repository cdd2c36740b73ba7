pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.People

// Exactly what a report would send as evidence: each message's sender and time, its words and its
// attachments by file name, in order. At 40 % opacity while it is not included.
Rectangle {
    id: root

    required property EvidencePreviewModel model
    property bool included: true

    objectName: "report-evidence-preview"
    implicitHeight: items.implicitHeight + 24
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: AppTheme.colors.line
    opacity: included ? 1 : 0.4

    Column {
        id: items

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6

        Repeater {
            model: root.model

            Column {
                id: item

                required property string header
                required property string text
                required property var files

                width: items.width
                spacing: 2

                StyledText {
                    width: parent.width
                    text: item.header
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.inkSoft
                    elide: Text.ElideRight
                }
                StyledText {
                    width: parent.width
                    visible: item.text.length > 0
                    text: item.text
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: item.files

                    StyledText {
                        required property string modelData

                        width: item.width
                        text: modelData
                        textStyle: AppTheme.text.caption
                        elide: Text.ElideMiddle
                    }
                }
            }
        }
    }
}
