#include "PromptServer.h"

#include <netdb.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

using std::chrono::milliseconds;

// True when `socket` became ready for `events` within `timeout`.
bool ready(int socket, short events, milliseconds timeout) {
  pollfd fd{socket, events, 0};
  for (;;) {
    const int result = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    if (result >= 0) return result > 0;
    if (errno != EINTR) return false;
  }
}

void addressOf(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) != 0)
    return;
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> service{};
  if (::getnameinfo(raw, length, host.data(), host.size(), service.data(), service.size(),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host.data();
  port = std::atoi(service.data());
}

// One connection's socket (under TLS when `ssl` is given), read through a
// buffer that lives as long as the connection; reads and writes give up
// after their time-outs.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int socket, milliseconds readTimeout, milliseconds writeTimeout,
                   SSL* ssl = nullptr)
      : socket_(socket), readTimeout_(readTimeout), writeTimeout_(writeTimeout), ssl_(ssl) {}

  // Waits for the first byte of the next request; false when the client
  // closed the connection or sent nothing within `idle`.
  bool awaitRequest(milliseconds idle) { return held() || ready(socket_, POLLIN, idle); }

  bool is_readable() const override { return held() || ready(socket_, POLLIN, readTimeout_); }
  bool is_writable() const override { return ready(socket_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      if (!is_readable()) return -1;
      const ssize_t received = receive(buffer_.data(), buffer_.size());
      if (received <= 0) return received;
      begin_ = 0;
      end_ = static_cast<size_t>(received);
    }
    const size_t taken = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, taken);
    begin_ += taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    if (ssl_) {
      const int sent = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
      return sent > 0 ? sent : -1;
    }
    for (;;) {
      const ssize_t sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
      if (sent >= 0 || errno != EINTR) return sent;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(socket_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(socket_, false, ip, port);
  }
  socket_t socket() const override { return socket_; }

 private:
  // Bytes read already: in the buffer, or decrypted and kept by TLS.
  bool held() const { return begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0); }

  ssize_t receive(char* ptr, size_t size) {
    if (ssl_) {
      const int received = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
      if (received > 0) return received;
      return SSL_get_error(ssl_, received) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    for (;;) {
      const ssize_t received = ::recv(socket_, ptr, size, 0);
      if (received >= 0 || errno != EINTR) return received;
    }
  }

  int socket_;
  milliseconds readTimeout_;
  milliseconds writeTimeout_;
  SSL* ssl_;
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

milliseconds toMs(time_t seconds, time_t microseconds) {
  return milliseconds(seconds * 1000 + microseconds / 1000);
}

// The connection's requests, one after the other, until the client closes
// it, idles past `idle`, or has sent `maxCount`; the last is answered with
// "Connection: close".
template <class Serve>
bool serveRequests(ConnectionStream& stream, size_t maxCount, milliseconds idle, Serve serve) {
  bool served = false;
  for (size_t left = maxCount; left > 0; --left) {
    if (!stream.awaitRequest(idle)) break;
    bool closed = false;
    served = serve(stream, left == 1, closed);
    if (!served || closed) break;
  }
  return served;
}

void closeSocket(int sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// A blocking call on the socket (the TLS handshake, a record's rest) gives
// up after the time-outs too.
void limitBlocking(int sock, milliseconds read, milliseconds write) {
  const auto set = [sock](int option, milliseconds limit) {
    timeval value{static_cast<time_t>(limit.count() / 1000),
                  static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(sock, SOL_SOCKET, option, &value, sizeof value);
  };
  set(SO_RCVTIMEO, read);
  set(SO_SNDTIMEO, write);
}

}  // namespace

bool PromptServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, toMs(read_timeout_sec_, read_timeout_usec_),
                          toMs(write_timeout_sec_, write_timeout_usec_));
  const bool served =
      serveRequests(stream, keep_alive_max_count_, milliseconds(keep_alive_timeout_sec_ * 1000),
                    [this](httplib::Stream& s, bool last, bool& closed) {
                      return process_request(s, last, closed, nullptr);
                    });
  closeSocket(sock);
  return served;
}

bool PromptSslServer::process_and_close_socket(socket_t sock) {
  const milliseconds read = toMs(read_timeout_sec_, read_timeout_usec_);
  const milliseconds write = toMs(write_timeout_sec_, write_timeout_usec_);
  limitBlocking(sock, read, write);
  bool served = false;
  SSL* ssl = SSL_new(ssl_context());
  if (ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
    ConnectionStream stream(sock, read, write, ssl);
    served =
        serveRequests(stream, keep_alive_max_count_, milliseconds(keep_alive_timeout_sec_ * 1000),
                      [this](httplib::Stream& s, bool last, bool& closed) {
                        return process_request(s, last, closed, nullptr);
                      });
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  closeSocket(sock);
  return served;
}
