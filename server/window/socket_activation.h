#pragma once
// A server started by systemd for a client: the socket unit listens, and on the first connection
// systemd starts ZqServer with the listening socket already open (sd_listen_fds). Such a server
// serves that socket instead of opening its own, and ends once its last session has ended; a
// server started by hand keeps running until it is told to end.
#include <QString>

namespace zq::serverapp {

struct ActivatedSocket {
    int fd = -1;    // -1: not started by systemd
    QString error;  // started by systemd, but not with one listening TCP socket
};

// The socket systemd passed, if any. The environment variables that passed it are removed, so
// that no process this one starts takes them for its own.
ActivatedSocket activatedSocket();

}  // namespace zq::serverapp
