#pragma once
// Our Japanese face runs wider than the one the forms were laid out for:
// where a button's, check box's or label's text is wider than its room, its
// font is condensed just enough (never below 80 %). Texts and sizes stay.
class QLabel;
class QString;
class QWidget;

void FitFont(QWidget *W);
// FitFont for every button, check box and label inside Window, once its
// controls are placed.
void FitFonts(QWidget *Window);
// Sets a panel's text and fits its font to it, for values that grow.
void SetFittedText(QLabel *L, const QString &Text);
