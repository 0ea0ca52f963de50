#include "platform/system-sound-route.h"

bool systemSoundNeedsLoopbackDriver()
{
    return false;
}
