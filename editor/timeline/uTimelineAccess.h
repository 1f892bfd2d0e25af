#pragma once
// The timeline for a screen reader: the view is a list whose items are the
// speech's rows, each with its name, description and place on screen.
class TTimelineView;

// Makes Qt ask us for the view's accessible interface (once per program).
void InstallTimelineAccessibility();
// The rows changed (count, times or frames): readers are told.
void TimelineRowsChanged(TTimelineView *View);
// The selected row while the view has the focus: readers move to it.
void TimelineRowFocused(TTimelineView *View, int Row);
