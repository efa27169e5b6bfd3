/*
 * Implements the loopback socket calls over POSIX sockets. Every descriptor is made close-on-exec,
 * so spawned test programs do not inherit it. Accepted sockets are non-blocking, and Send and
 * Receive pass MSG_DONTWAIT, so no transfer call waits. Outcome turns each result into a byte
 * count, kAgain or kFailed, and the Waker is one eventfd that serves as both of its ends.
 */
#include "support/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport::sockets {
namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

long Outcome(ssize_t n)
{
    if (n >= 0)
        return static_cast<long>(n);
    // EINTR counts as kAgain, so a signal during the call asks the caller to retry rather than
    // reporting a failure.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kAgain : kFailed;
}

}  // namespace

std::string LastErrorText()
{
    return std::strerror(errno);
}

Socket Listen(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, and getsockname reads back the one it chose.
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The text is taken before close, which may overwrite errno.
        const std::string error = LastErrorText();
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + error);
    }
    port = ntohs(addr.sin_port);
    return fd;
}

Socket Accept(Socket listener)
{
    const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return fd < 0 ? kNone : fd;
}

Socket Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return kNone;
}

Socket StartConnect(int port)
{
    // Non-blocking from creation, so connect returns at once, usually before the handshake ends,
    // and its result is not checked.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(port);
    (void)!::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return fd;
}

int UnusedPort()
{
    // Another process may take the port between this close and the caller's use of it.
    int port = 0;
    Close(Listen(1, port));
    return port;
}

int Poll(Waiting* list, std::size_t count, int timeoutMs)
{
    // The fixed array caps a call at eight sockets; a larger count returns -1 without polling.
    pollfd fds[8];
    if (count > 8)
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        fds[i] = {static_cast<int>(list[i].socket), 0, 0};
        if (list[i].events & kReadable)
            fds[i].events |= POLLIN;
        if (list[i].events & kWritable)
            fds[i].events |= POLLOUT;
    }
    int n;
    // A signal restarts poll with the full timeout, so the total wait can exceed timeoutMs.
    do
        n = ::poll(fds, count, timeoutMs);
    while (n < 0 && errno == EINTR);
    for (std::size_t i = 0; i < count; ++i) {
        list[i].ready = 0;
        // Errors, hang-ups and bad descriptors count as readable, and the mask then drops anything
        // not asked for; when poll fails, revents stay 0, so every ready is 0.
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))
            list[i].ready |= kReadable;
        if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))
            list[i].ready |= kWritable;
        list[i].ready &= list[i].events;
    }
    return n;
}

long Send(Socket socket, const char* data, std::size_t size)
{
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, which comes back as kFailed.
    return Outcome(::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

long Receive(Socket socket, char* data, std::size_t size)
{
    return Outcome(::recv(static_cast<int>(socket), data, size, MSG_DONTWAIT));
}

void ShutdownSending(Socket socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void Close(Socket socket)
{
    if (socket != kNone)
        ::close(static_cast<int>(socket));
}

void CloseWithReset(Socket socket)
{
    // Linger on with a zero timeout makes close drop unsent data and send RST.
    linger hard{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(static_cast<int>(socket));
}

bool ResetReachesPeer()
{
    return true;
}

Waker::Waker()
{
    // Each Wake adds to the counter and nothing here reads it back down, so the descriptor stays
    // readable from the first Wake on.
    readEnd_ = writeEnd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (readEnd_ < 0)
        throw std::runtime_error("cannot make an eventfd: " + LastErrorText());
}

Waker::~Waker()
{
    ::close(static_cast<int>(readEnd_));
}

void Waker::Wake()
{
    const std::uint64_t one = 1;
    (void)!::write(static_cast<int>(writeEnd_), &one, sizeof one);
}

}  // namespace testsupport::sockets
