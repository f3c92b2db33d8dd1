// A server on a loopback port of its own that takes one connection and never answers (the silent server of
// the connect tests).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace qrtest {

// A server on a loopback port of its own that takes one connection and answers nothing: it keeps what the
// client sends and closes the connection once it holds `wanted` bytes (0: only when stopped).
class LoopbackListener {
public:
    explicit LoopbackListener(size_t wanted) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0 ||
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 1) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, wanted] { Serve(wanted); });
    }
    ~LoopbackListener() {
        Stop();
        for (int fd : {m_stop[0], m_stop[1]})
            if (fd >= 0) ::close(fd);
    }
    int Port() const { return m_port; }
    // Ends the connection and closes the port, so that the client reads its end and no new connection of
    // the client waits in the port's queue.
    void Stop() {
        if (m_stop[1] >= 0 && ::write(m_stop[1], "x", 1) != 1)
            ADD_FAILURE() << "the listener was not stopped";
        if (m_thread.joinable()) m_thread.join();
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
    }
    std::string Received() {
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }

private:
    // Waits for `fd` or the stop; false on the stop or after two minutes.
    bool Wait(int fd) const {
        pollfd polled[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        return ::poll(polled, 2, 120000) > 0 && polled[1].revents == 0;
    }
    void Serve(size_t wanted) {
        if (!Wait(m_socket)) return;
        const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        char buffer[4096];
        while ((wanted == 0 || m_received.size() < wanted) && Wait(client)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            m_received.append(buffer, static_cast<size_t>(got));
        }
        ::close(client);
    }

    int m_socket = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::string m_received;
    std::thread m_thread;
};

}  // namespace qrtest
