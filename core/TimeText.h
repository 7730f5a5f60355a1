#pragma once

#include <QString>

// Status panel 2: " 歌曲时间 mm:ss  播放时间 mm:ss" from a length and a position in
// device units (1/30 second).
QString showTimesText(int lengthUnits, int positionUnits);
