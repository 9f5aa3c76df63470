/*
 * Opens libcurl at run time and fills a table of its functions, so callers use the table instead
 * of linked symbols. LoadCurlLibrary looks the name up in a map under a lock and calls Open only
 * for a new name. Open hands out a table only after every function was found and curl's global
 * start succeeded.
 */
#include "clients/net/curl_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clients/net/redaction.h"

namespace clients::net {
namespace {

// Keeps only the first missing name for the error message; later misses leave it as it is.
template <typename Function>
bool Find(void* handle, const char* name, Function& function, std::string& missing) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (function == nullptr && missing.empty()) missing = name;
  return function != nullptr;
}

std::unique_ptr<CurlLibrary> Open(const std::string& soname) {
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    RedactedLog::Error("network library: cannot load \"" + soname + "\" (" + (why != nullptr ? why : "no reason given") +
                       "); nothing is sent this run and queued events stay on this machine (the package libcurl4 "
                       "provides it)");
    return nullptr;
  }
  auto curl = std::make_unique<CurlLibrary>();
  std::string missing;
// The field and the looked-up symbol come from the same word, so a pointer cannot land under
// another function's name. A function added to CurlLibrary needs its line here too, or its field
// stays null.
#define EMBER_FIND(name) Find(handle, #name, curl->name, missing)
  EMBER_FIND(curl_global_init);
  EMBER_FIND(curl_easy_init);
  EMBER_FIND(curl_easy_cleanup);
  EMBER_FIND(curl_easy_setopt);
  EMBER_FIND(curl_easy_getinfo);
  EMBER_FIND(curl_easy_strerror);
  EMBER_FIND(curl_free);
  EMBER_FIND(curl_getdate);
  EMBER_FIND(curl_slist_append);
  EMBER_FIND(curl_slist_free_all);
  EMBER_FIND(curl_url);
  EMBER_FIND(curl_url_cleanup);
  EMBER_FIND(curl_url_set);
  EMBER_FIND(curl_url_get);
  EMBER_FIND(curl_multi_init);
  EMBER_FIND(curl_multi_cleanup);
  EMBER_FIND(curl_multi_add_handle);
  EMBER_FIND(curl_multi_remove_handle);
  EMBER_FIND(curl_multi_perform);
  EMBER_FIND(curl_multi_poll);
  EMBER_FIND(curl_multi_wakeup);
  EMBER_FIND(curl_multi_info_read);
#undef EMBER_FIND
  // Checked before the first call through the table, which could otherwise go through a null
  // pointer.
  if (!missing.empty()) {
    RedactedLog::Error("network library: \"" + soname + "\" has no function " + missing +
                       " (the game needs libcurl 7.85 or later); nothing is sent this run and queued events stay on "
                       "this machine");
    return nullptr;  // the handle stays open: unloading a library that has run is not safe
  }
  if (const CURLcode started = curl->curl_global_init(CURL_GLOBAL_DEFAULT); started != CURLE_OK) {
    RedactedLog::Error("network library: \"" + soname + "\" did not start (curl error " +
                       std::to_string(static_cast<int>(started)) + "); nothing is sent this run");
    return nullptr;
  }
  return curl;
}

}  // namespace

const CurlLibrary* LoadCurlLibrary(std::string_view soname) {
  static std::mutex mutex;
  // Per name; an entry that failed stays null, so its error is logged once.
  static auto* loaded = new std::map<std::string, std::unique_ptr<CurlLibrary>, std::less<>>;
  // Held while Open runs, so two threads cannot load or start the library at the same time; a
  // second caller waits and then finds the entry.
  std::lock_guard lock(mutex);
  // A null entry counts as found: a name that failed is not tried again.
  if (const auto found = loaded->find(soname); found != loaded->end()) return found->second.get();
  const std::string name(soname);
  // Entries are never erased and the map is never destroyed, so the returned pointer stays valid
  // until the process ends.
  return loaded->emplace(name, Open(name)).first->second.get();
}

}  // namespace clients::net
