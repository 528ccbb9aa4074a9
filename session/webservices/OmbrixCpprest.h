#pragma once
// The one way this system includes cpprestsdk. One of its names, the status
// BadRequest, is also a macro of Xlib's; the macro is set aside while the
// library's headers are read, so that they compile whatever came before.
#pragma push_macro("BadRequest")
#undef BadRequest
#include <cpprest/http_client.h>
#include <cpprest/json.h>
#include <cpprest/uri.h>
#include <pplx/pplxtasks.h>
#pragma pop_macro("BadRequest")
