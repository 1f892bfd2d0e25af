#pragma once
// The forms ask for "ＭＳ Ｐゴシック"; no such face exists here and fontconfig
// has no alias for it, so name the Japanese Gothic faces that stand in for it.
void InstallEditorFont();
