import QtQuick
import Ravok.Design

// Why a share did not start, under the room's row and on the call screens.
RefusalLine {
    objectName: "share-refusal-line"
}
