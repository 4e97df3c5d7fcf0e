#include "core/WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

QPoint beside(const QRect &anchorFrame, QSize frameSize, const QRect &available)
{
    int left = anchorFrame.right() + 1 + Gap;
    if (left + frameSize.width() - 1 > available.right()) {
        const int onTheLeft = anchorFrame.left() - Gap - frameSize.width();
        left = onTheLeft >= available.left() ? onTheLeft : available.right() + 1 - frameSize.width();
    }
    // A frame larger than the area keeps its top-left corner on it.
    left = std::max(available.left(), left);
    const int top = std::max(available.top(), std::min(anchorFrame.top(), available.bottom() + 1 - frameSize.height()));
    return {left, top};
}

} // namespace WindowPlacement
