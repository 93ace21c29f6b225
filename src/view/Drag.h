#pragma once
// The arithmetic of dragging the borderless window by its picture.

namespace varnok {

struct DragState {
    bool dragging = false;
    int dragX = 0, dragY = 0;  // where the mouse was pressed, from the window's corner
};

// Where the window goes while the pointer stands at (pointerX, pointerY) on the screen, for
// a press at (dragX, dragY) of the picture: the pressed point stays under the pointer, the
// window snaps to an edge it comes within 10 pixels of and never leaves the screen.
void dragTarget(int pointerX, int pointerY, int dragX, int dragY, int screenW, int screenH,
                int& newLeft, int& newTop);

}  // namespace varnok
