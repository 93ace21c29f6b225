#include "view/Drag.h"

#include "match/ArenaBounds.h"

namespace varnok {

namespace {

// One axis of the move. The sum is formed in 64 bits so that no pointer position can
// overflow it; every result is 0, the flush far edge, or a position between the two.
int snapAxis(long long pos, int screen, int size) {
    if (pos < 10) pos = 0;
    if (pos > static_cast<long long>(screen) - size - 10) pos = screen - size;
    return static_cast<int>(pos);
}

}  // namespace

void dragTarget(int pointerX, int pointerY, int dragX, int dragY, int screenW, int screenH,
                int& newLeft, int& newTop) {
    newLeft = snapAxis(static_cast<long long>(pointerX) - dragX, screenW, arena::width);
    newTop = snapAxis(static_cast<long long>(pointerY) - dragY, screenH, arena::height);
}

}  // namespace varnok
