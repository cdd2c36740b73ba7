pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// "/read-all" on compact windows: the bot's name with the way back, over the scrolling question;
// an answer leaves the page with it.
Item {
    id: root

    required property ReadAllPageModel viewModel

    objectName: "read-all-page"

    PaneHeader {
        id: header

        width: parent.width
        title: root.viewModel.question !== null ? root.viewModel.question.botName : ""
        // Held as a value, not a child: a header's children are its actions.
        readonly property Item backButton: IconButton {
            objectName: "read-all-page-back"
            glyph: "arrow_back"
            label: qsTrId("botPageBack")
            onClicked: root.viewModel.back()
        }
        leadingButton: root.viewModel.canGoBack ? header.backButton : null
    }
    Flickable {
        y: header.height
        width: parent.width
        height: parent.height - header.height
        contentHeight: questionColumn.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: questionColumn

            y: 16
            width: parent.width

            Repeater {
                model: root.viewModel.question !== null ? [root.viewModel.question] : []

                delegate: ReadAllBody {
                    required property ReadAllModel modelData

                    width: questionColumn.width
                    model: modelData
                }
            }
        }
    }
}
