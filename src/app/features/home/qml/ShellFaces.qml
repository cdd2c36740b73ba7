pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// The faces and sizes the signed-in shell lays out at its first frame, a word each, made beneath
// the launch page while the session is restored (RootLayers.qml). This thread then has the faces'
// engines when the shell comes, and the renderer compiles its text shader and builds the glyph
// caches of the faces the shell shows in the launch page's frame instead of the shell's. The page
// covers them and they take its colour: nothing of them shows. Kept in step with the shell by
// RestoredStartTest.TheLaunchPageLaysOutTheShellsFirstFacesBeneathIt.
Column {
    id: root

    readonly property string title: AppTheme.text.headline.family
    readonly property string body: AppTheme.text.body.family
    readonly property string icons: AppTheme.iconFamily("add")
    readonly property string outlinedIcons: AppTheme.iconFamily("groups_outlined")

    objectName: "shell-faces"
    Accessible.ignored: true

    Repeater {
        // `drawn`: shown at the shell's first frame, so drawn here too; the others it only lays out.
        model: [
            { family: root.title, size: 20, weight: 500, drawn: true, sample: "Chats" },
            { family: root.body, size: 15, weight: 400, drawn: true, sample: "Pick a conversation." },
            { family: root.body, size: 11, weight: 500, drawn: true, sample: "S" },
            { family: root.icons, size: 20, weight: 400, drawn: true, sample: "chat_bubble people_outline add" },
            { family: root.outlinedIcons, size: 20, weight: 400, drawn: true, sample: "groups campaign" },
            { family: root.title, size: 15, weight: 600, drawn: false, sample: "Ravok" },
            { family: root.body, size: 15, weight: 500, drawn: false, sample: "JO" },
            { family: root.body, size: 14, weight: 400, drawn: false, sample: "0" },
            { family: root.body, size: 12, weight: 400, drawn: false, sample: "0" },
            { family: root.body, size: 12, weight: 500, drawn: false, sample: "0" },
            { family: root.icons, size: 17, weight: 400, drawn: false, sample: "person_outline" },
            { family: root.icons, size: 18, weight: 400, drawn: false, sample: "expand_more" }
        ]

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
