#pragma once
// A push button that stays down until pressed again. Qt reads a checkable
// button to screen readers as a check box; this one reads as a push button
// with its pressed (and checked) state, as it looks.
class QPushButton;

void MakeToggleButton(QPushButton *Button);
