#pragma once

class QToolBar;
class QWidget;

// What the operator's windows (the main window, the On-air window, the host dialog) share.
namespace OperatorWindows {

// The console's face: its font and the button colour as the background.
void setUpFace(QWidget &window);

// A fixed toolbar of icons above their captions, tight enough that the items
// fit its 49 pixels and the window's width in every language and script.
void setUpToolbar(QToolBar &toolbar);

// Centres `window`'s frame on the available area of its monitor: these
// windows keep no place and open centred every time.
void centreOnMonitor(QWidget &window);

} // namespace OperatorWindows
