#pragma once
// Settings shared by the HTTP client and the analytics sender, without the HTTP
// library's headers.
#include <chrono>

namespace ombrix::webservices {

// How long a request may take from connecting to the end of its response;
// tests lower it.
constexpr std::chrono::milliseconds kDefaultRequestTimeout = std::chrono::seconds(30);

}  // namespace ombrix::webservices
