import QtQuick
import Ravok.SupportTest

Rectangle {
    id: page

    required property ExampleViewModel viewModel

    objectName: "example-page"
    color: ExampleTokens.accent

    Text {
        objectName: "example-label"
        font.family: "Commissioner"
        text: page.viewModel.label
    }
}
