#pragma once
// The program icon: two speech balloons, a call and its answer. The same
// drawing is kept as packaging/ncedit.svg for the desktop; the installed PNG
// sizes are drawn from here.
#include <QImage>

QImage DrawAppIcon(int Size);
