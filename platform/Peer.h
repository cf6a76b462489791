#pragma once
#include <sys/types.h>

namespace Platform {

// Who is at the other end of a connected local (Unix domain) socket, as the kernel recorded
// it when the connection was made: for the side that connected, the process that listens.
struct Peer
{
    uid_t uid = uid_t(-1);
    pid_t pid = 0; // 0 where the system does not say
};

// False when the system cannot tell (not a local socket, or no longer connected).
bool PeerOf(int socket, Peer *peer);

}
