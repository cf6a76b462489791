/*
 * macOS names no text scale, so the answer is always 0.
 */
#include "platform/TextScale.h"

namespace Platform {

double DesktopTextScale()
{
    return 0;
}

}
