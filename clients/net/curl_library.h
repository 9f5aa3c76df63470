#pragma once

#include <curl/curl.h>

#include <string_view>

namespace clients::net {

// libcurl's versioned name, as its runtime package installs it.
inline constexpr std::string_view CURL_LIBRARY = "libcurl.so.4";

// The libcurl functions the clients call, under their own names. The library is opened on
// first use rather than linked, so a run whose services are not set up (no request is ever
// made) maps none of the network stack: libcurl, its TLS, name lookup, compression and
// authentication libraries, about thirty in all.
struct CurlLibrary {
  decltype(&::curl_global_init) curl_global_init;
  decltype(&::curl_easy_init) curl_easy_init;
  decltype(&::curl_easy_cleanup) curl_easy_cleanup;
  decltype(&::curl_easy_setopt) curl_easy_setopt;
  decltype(&::curl_easy_getinfo) curl_easy_getinfo;
  decltype(&::curl_easy_strerror) curl_easy_strerror;
  decltype(&::curl_free) curl_free;
  decltype(&::curl_getdate) curl_getdate;
  decltype(&::curl_slist_append) curl_slist_append;
  decltype(&::curl_slist_free_all) curl_slist_free_all;
  decltype(&::curl_url) curl_url;
  decltype(&::curl_url_cleanup) curl_url_cleanup;
  decltype(&::curl_url_set) curl_url_set;
  decltype(&::curl_url_get) curl_url_get;
  decltype(&::curl_multi_init) curl_multi_init;
  decltype(&::curl_multi_cleanup) curl_multi_cleanup;
  decltype(&::curl_multi_add_handle) curl_multi_add_handle;
  decltype(&::curl_multi_remove_handle) curl_multi_remove_handle;
  decltype(&::curl_multi_perform) curl_multi_perform;
  decltype(&::curl_multi_poll) curl_multi_poll;
  decltype(&::curl_multi_wakeup) curl_multi_wakeup;
  decltype(&::curl_multi_info_read) curl_multi_info_read;
};

// Opens the library (once per name and process, from any thread) and runs its global start;
// null when it cannot be opened or lacks a function, with one logged error saying which and
// why. The library stays loaded until the process ends. Only tests name another library (one
// that does not exist, to see the game run on without the network).
const CurlLibrary* LoadCurlLibrary(std::string_view soname = CURL_LIBRARY);

}  // namespace clients::net
