#include "player/ChannelGains.h"

#include <algorithm>

ChannelGains ChannelGains::forPlayer(int volume, int balance)
{
    const double gain = std::clamp(volume, 0, 100) / 100.0;
    const double pan = std::clamp(balance, -100, 100) / 100.0;
    // Panning right attenuates only the left channel, and the other way round.
    return {gain * (pan > 0 ? 1.0 - pan : 1.0), gain * (pan < 0 ? 1.0 + pan : 1.0)};
}
