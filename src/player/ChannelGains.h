#pragma once

// The player's volume (0..100) and balance (-100..100) as one linear gain per channel.
// Balance pans by turning the far channel down, never by mixing one channel into the
// other: at -100 the left channel is exactly as loud as at 0 and the right is silent.
// Values beyond the ranges are clamped (the mixer produces balances up to +-125).
struct ChannelGains
{
    double left = 1.0;
    double right = 1.0;

    static ChannelGains forPlayer(int volume, int balance);
};
