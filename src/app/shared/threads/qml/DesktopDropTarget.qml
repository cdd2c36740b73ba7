import QtQuick

// Files dragged onto the chat: the URLs of a completed drop go to the view model's reader, which
// leaves folders and empty files out. No hover state is drawn.
DropArea {
    id: root

    signal filesDropped(var urls)

    objectName: "chat-drop-target"
    keys: ["text/uri-list"]
    onDropped: (drop) => {
        if (!drop.hasUrls)
            return
        drop.accept(Qt.CopyAction)
        root.filesDropped(drop.urls)
    }
}
