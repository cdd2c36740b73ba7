import QtQuick
import Ravok.Design

// Why the camera did not start, under the room's row and on the call screens.
RefusalLine {
    objectName: "camera-refusal-line"
}
