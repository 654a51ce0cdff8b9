/*
 * Takes over the listening socket systemd passed, if any. sd_listen_fds(1) also removes the
 * environment variables that passed it. Exactly one socket is accepted, and it must be a listening
 * TCP stream socket of either IP family. Any other count or kind of socket is returned as an
 * error, with fd left at -1.
 */
#include "server/window/socket_activation.h"

#include <systemd/sd-daemon.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <cstring>

namespace zq::serverapp {

ActivatedSocket activatedSocket()
{
    ActivatedSocket result;
    const int count = sd_listen_fds(1);
    if (count == 0)
        return result;
    if (count < 0) {
        result.error = QStringLiteral("cannot take the sockets systemd passed: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(-count)));
        return result;
    }
    if (count != 1) {
        result.error = QStringLiteral("systemd passed %1 sockets; the server serves exactly one (one ListenStream "
                                      "in its socket unit, Accept=no)")
                           .arg(count);
        return result;
    }
    const int fd = SD_LISTEN_FDS_START;
    if (sd_is_socket_inet(fd, 0, SOCK_STREAM, 1, 0) <= 0) {
        result.error = QStringLiteral("the socket systemd passed is not a listening TCP socket (the socket unit "
                                      "needs ListenStream=[ADDR:]PORT and Accept=no)");
        return result;
    }
    // Marks the socket close-on-exec so programs this server starts do not inherit the listening
    // socket.
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0)
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    result.fd = fd;
    return result;
}

}  // namespace zq::serverapp
