#pragma once
// The timeline's own texts, in one place. The accessible ones are what a
// screen reader says: keep them exactly.

// Row N (from 1) at T ms.
inline constexpr const char *TimelineRowName = "%1 行目 %2 ms";
// From T to E ms, then the frame of each part.
inline constexpr const char *TimelineRowDescription = "%1〜%2 ms、A %3、B %4、C %5、D %6";
// The visible range and the cursor.
inline constexpr const char *TimelineViewDescription = "表示 %1〜%2 ms、カーソル %3 ms";
inline constexpr const char *TimelineViewName = "タイムライン";
inline constexpr const char *TimelineLaneName[4] = {"パーツA", "パーツB", "パーツC", "パーツD"};
