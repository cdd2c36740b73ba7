import QtQuick
import Ravok.Design

// A person's live name: follows renames in the face directory and shows "Deleted account" for a
// deleted account; the caller's fallback while the directory knows no better name.
StyledText {
    id: root

    property string userId
    property string fallback
    readonly property bool deleted: source.deleted
    readonly property string shownName: text

    text: source.deleted ? qsTrId("userDeletedAccount") : source.name
    elide: Text.ElideRight
    maximumLineCount: 1

    UserNameModel {
        id: source

        services: FaceServices
        userId: root.userId
        fallback: root.fallback
    }
}
