#pragma once
// The arithmetic of dragging the borderless window by its picture.

namespace varnok {

struct DragState {
    bool dragging = false;
    int dragX = 0, dragY = 0;  // where the mouse was pressed, from the window's corner
};

// Where the window goes for a mouse move to (x, y) in window pixels: it follows the
// pointer, snaps to an edge it comes within 10 pixels of and never leaves the screen.
void dragTarget(int left, int top, int x, int y, int dragX, int dragY, int screenW, int screenH,
                int& newLeft, int& newTop);

}  // namespace varnok
