#pragma once

class QWidget;

namespace WindowStacking {
// Brings `window` in front of the other windows without taking the keyboard,
// then puts the operator's open dialog and menu back in front of it: a
// window that comes up by itself must never cover what the operator is
// working with (a menu half hidden loses its items to the window above it).
void raiseBehindOperator(QWidget &window);
} // namespace WindowStacking
