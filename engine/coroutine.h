#pragma once

// The coroutine types under their standard names. Some standard libraries (the browser
// build's) still ship them only in <experimental/coroutine>; there the names are brought into
// std so that the rest of the engine is written once against the standard header.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
