/*
 * Adds up the short forward moves between ticks and reports once, when their sum reaches the
 * threshold.
 */
#include "core/SungMeter.h"

#include <algorithm>

void SungMeter::start(int position)
{
    m_last = position;
    m_heardUnits = 0;
    m_counted = false;
}

void SungMeter::jumped(int position)
{
    m_last = position;
}

bool SungMeter::reached(int position, int lengthUnits)
{
    const int moved = position - m_last;
    m_last = position;
    if (m_counted || moved <= 0 || moved > PlayingOnUnits)
        return false;
    m_heardUnits += moved;
    // A 40-second song is 1200 units and needs 600; a length of 1 still needs 1, not 0.
    const int needed = lengthUnits > 0 ? std::min(SungUnits, std::max(1, lengthUnits / 2)) : SungUnits;
    m_counted = m_heardUnits >= needed;
    return m_counted;
}
