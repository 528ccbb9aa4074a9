#pragma once
// The Win32 error codes that cross process boundaries (pipe results, broker
// replies) or appear in log lines, named once. Their numbers are part of the
// protocol.
#include <cstdint>

namespace ombrix::platform::base {

constexpr std::uint32_t kErrorSuccess = 0;
constexpr std::uint32_t kErrorFileNotFound = 2;  // no server listens
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorBrokenPipe = 109;  // the other end closed
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorFilenameTooLong = 206;
constexpr std::uint32_t kErrorPipeBusy = 231;
constexpr std::uint32_t kErrorMoreData = 234;  // a message longer than the buffer
constexpr std::uint32_t kErrorUnhandledException = 574;
constexpr std::uint32_t kErrorNoCallbackActive = 614;
constexpr std::uint32_t kErrorInternalError = 1359;
constexpr std::uint32_t kErrorInvalidThreadId = 1444;  // nobody is left to hand a request to
// A resource looked up by type and id: no bundle, no such type, no such id.
constexpr std::uint32_t kErrorResourceDataNotFound = 1812;
constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
constexpr std::uint32_t kErrorResourceNameNotFound = 1814;
constexpr std::uint32_t kErrorTimeout = 1460;

}  // namespace ombrix::platform::base

// Code in every folder names these as the system's error numbers, win32::kError...
namespace ombrix::win32 {
using platform::base::kErrorAccessDenied;
using platform::base::kErrorBrokenPipe;
using platform::base::kErrorFilenameTooLong;
using platform::base::kErrorFileNotFound;
using platform::base::kErrorGenFailure;
using platform::base::kErrorInsufficientBuffer;
using platform::base::kErrorInternalError;
using platform::base::kErrorInvalidData;
using platform::base::kErrorInvalidHandle;
using platform::base::kErrorInvalidParameter;
using platform::base::kErrorInvalidThreadId;
using platform::base::kErrorMoreData;
using platform::base::kErrorNoCallbackActive;
using platform::base::kErrorNotEnoughMemory;
using platform::base::kErrorPipeBusy;
using platform::base::kErrorResourceDataNotFound;
using platform::base::kErrorResourceNameNotFound;
using platform::base::kErrorResourceTypeNotFound;
using platform::base::kErrorSuccess;
using platform::base::kErrorTimeout;
using platform::base::kErrorUnhandledException;
}  // namespace ombrix::win32
