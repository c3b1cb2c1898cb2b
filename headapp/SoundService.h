// The program's sounds: our own short WAV files, played asynchronously through libcanberra, from
// any thread. Where there is no sound device nothing is heard and nothing fails. Tests put in a
// recorder that takes the names instead.
#pragma once

#include <QString>
#include <functional>

namespace vantormodular {

// Plays the named sound ("RecEnd.wav") without waiting for it.
void PlaySound(const QString& name);
// Hands every sound's name to the recorder instead of playing it; an empty function plays again.
void SetSoundRecorderForTesting(std::function<void(const QString&)> recorder);

}  // namespace vantormodular
