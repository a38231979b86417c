/*
 * Converts slider positions by plain arithmetic, rounding player values half to even.
 */
#include "mixer/MixerMappings.h"

#include "convert/Rounding.h"

int volumeFromSlider(int sliderValue)
{
    // -50 gives 2.5, which rounds to 2.
    return roundHalfEven(-sliderValue / 20.0);
}

int balanceFromSlider(int sliderValue)
{
    return roundHalfEven(sliderValue / 20.0);
}

CrossfadedVolumes crossfade(int position)
{
    if (position == 500)
        return {-1000, -1000};
    if (position < 500)
        return {-1000, -2 * position};
    // 750 gives {-500, -1000}.
    return {2 * (position - 500) - 1000, -1000};
}
