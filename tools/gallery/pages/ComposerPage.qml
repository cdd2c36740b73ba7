import QtQuick
import Ravok.Design
import Ravok.Gallery

// The composer: empty with its placeholder, replying (a bar of the thread's own), editing a text
// with a mention chip, with a hold line after a hand-back, and disabled.
Item {
    width: parent ? parent.width : 800
    height: 640

    Column {
        x: 24
        y: 20
        width: Math.min(560, parent.width - 48)
        spacing: 22

        DesignComposer { width: parent.width; viewModel: GalleryComposers.empty }
        DesignComposer {
            width: parent.width
            viewModel: GalleryComposers.reply
            bar: ComposerBar {
                closeTooltip: "Cancel reply"
                content: StyledText {
                    text: "↩ Ada Lovelace: Shall we meet at the library at six?"
                    textStyle: AppTheme.text.sized(AppTheme.text.small, 12, 1.35)
                    color: AppTheme.colors.inkSoft
                    elide: Text.ElideRight
                }
            }
        }
        DesignComposer {
            width: parent.width
            viewModel: GalleryComposers.editing
            bar: EditingBar {}
        }
        DesignComposer { width: parent.width; viewModel: GalleryComposers.hold }
        DesignComposer { width: parent.width; viewModel: GalleryComposers.disabled }
    }
}
