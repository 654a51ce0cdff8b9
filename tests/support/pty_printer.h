#pragma once
// A pseudo-terminal pair standing in for a serial receipt printer: the code under test opens the
// slave as its port; a reader thread drains the master as a printer would, so that writes never
// stall on a full buffer. Header-only; link libutil for openpty.
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace zq::test {

class PtyPrinter {
public:
    PtyPrinter()
    {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            return;
        m_device = QString::fromLocal8Bit(::ttyname(m_slave));
        m_reader = std::thread([this] {
            char buffer[512];
            for (;;) {
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    m_received.append(buffer, n);
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    break;  // EIO: every slave descriptor is closed and the input is drained
            }
        });
    }
    ~PtyPrinter()
    {
        finish();
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyPrinter(const PtyPrinter &) = delete;
    PtyPrinter &operator=(const PtyPrinter &) = delete;

    bool ok() const { return m_master >= 0 && !m_device.isEmpty(); }
    QString device() const { return m_device; }

    // Closes this side's slave descriptor (the printer has closed its own) and returns all the
    // bytes that came out of the port.
    QByteArray finish()
    {
        if (m_slave >= 0) {
            ::close(m_slave);
            m_slave = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        return m_received;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_device;
    std::thread m_reader;
    QByteArray m_received;
};

}  // namespace zq::test
