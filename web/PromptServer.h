#pragma once

#include <httplib.h>

// cpp-httplib's servers, serving each connection themselves so that a
// kept-alive connection waits for the browser's next request in one poll().
// The library waits in a loop of 10 ms polls and 1 ms sleeps: a request
// that arrived during a sleep waited up to a millisecond and more on a busy
// machine, and each idle browser woke its thread some 90 times a second.
// The connection's bytes are read through one buffer for its whole life,
// so a request sent right behind another is not lost either.
//
// Requests are parsed, routed and answered by the library as before.
class PromptServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

// The same under HTTPS, with the library's certificate and key.
class PromptSslServer : public httplib::SSLServer {
 public:
  using httplib::SSLServer::SSLServer;

 private:
  bool process_and_close_socket(socket_t sock) override;
};
