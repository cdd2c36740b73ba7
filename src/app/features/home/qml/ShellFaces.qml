pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Home

// The shell's first faces (ShellFaceList, shell_faces.h), a word each, made beneath the launch page
// while the session is restored (RootLayers.qml). This thread then has the faces' engines when the
// shell comes, and the renderer compiles its text shader and builds the glyph caches of the faces
// the shell shows in the launch page's frame instead of the shell's. The page covers them and they
// take its colour: nothing of them shows.
Column {
    objectName: "shell-faces"
    Accessible.ignored: true

    Repeater {
        model: ShellFaceList.faces

        delegate: Text {
            required property var modelData

            visible: modelData.drawn
            text: modelData.sample
            font.family: modelData.family
            font.pixelSize: modelData.size
            font.weight: modelData.weight
            textFormat: Text.PlainText
            color: AppTheme.colors.canvas
        }
    }
}
