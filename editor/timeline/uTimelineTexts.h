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
// The window's title: the opponent tab's caption and the speech's.
inline constexpr const char *TimelineTitle = "タイムライン － %1 %2";
inline constexpr const char *TimelineOpponentCaption[2] = {"相手－左", "相手－右"};
inline constexpr const char *TimelineScaleWave = "波形を音量に合わせる(&W)";
inline constexpr const char *TimelineKeys =
    "Space 再生／停止　←→ カーソル　Alt+←→ 行の時間　↑↓ パーツ　+ − コマ　Insert 追加　Delete 削除　Ctrl++ Ctrl+− 拡大・縮小";
inline constexpr const char *TimelineRowTimeText = "更新時間の変更";
inline constexpr const char *TimelineTimeTaken = "この時間には既に行があります。";
