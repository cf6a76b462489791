/*
 * Takes the user id from getpeereid and the process id from LOCAL_PEERPID; a failing LOCAL_PEERPID
 * only leaves pid 0.
 */
#include "platform/Peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool Platform::PeerOf(int socket, Peer *peer)
{
    gid_t group = 0;
    if (::getpeereid(socket, &peer->uid, &group) != 0)
        return false;
    pid_t pid = 0;
    socklen_t size = sizeof pid;
    peer->pid = ::getsockopt(socket, SOL_LOCAL, LOCAL_PEERPID, &pid, &size) == 0 ? pid : 0;
    return true;
}
