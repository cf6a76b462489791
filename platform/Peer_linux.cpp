/*
 * Reads the peer's user and process ids through SO_PEERCRED; a short answer counts as failure and
 * leaves `peer` untouched.
 */
#include "platform/Peer.h"

#include <sys/socket.h>

bool Platform::PeerOf(int socket, Peer *peer)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    peer->uid = credentials.uid;
    peer->pid = credentials.pid;
    return true;
}
