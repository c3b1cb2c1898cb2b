// White balance as the levels node stores it: three multipliers of red, green and blue (the
// node's neutral colour, which levels turn grey), and their conversion to and from a colour
// temperature t and a tint u, which the levels editor shows. t > 0 stores less red and more blue,
// so that levels warm the picture; u > 0 stores less green, so that levels add green.
#pragma once

struct WhiteBalance {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;

    // red = 0.5^t, green = 0.5^u, blue = 2^t, then all three divided by their mean (when that
    // is above 0), so that the mean is 1.
    void setTemperatureTint(float t, float u);
    // The inverse of setTemperatureTint. Without a positive red and blue, t keeps the value it
    // had on entry; u is 0 when it cannot be computed (no positive green).
    void temperatureTint(float& t, float& u) const;
};
