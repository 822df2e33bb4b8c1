// --tls: the throw-away certificate and the server that serves with it.

#pragma once

#include <httplib.h>

#include <memory>

namespace nubosim {

// A plain server, or with `tls` an https one whose certificate for 127.0.0.1
// is made here and kept in memory only; null when that fails.
std::unique_ptr<httplib::Server> makeServer(bool tls);

}  // namespace nubosim
