#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clients::net {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: letters, digits and "-._~" stay, a space is "+", every
// other byte is %XX.
std::string FormEscape(std::string_view text);
std::string FormEncode(const FormFields& fields);
// The fields of a query string or form body ("a=1&b=x+y"); malformed escapes stay as they are.
FormFields ParseForm(std::string_view text);
// The first value of `name`, or empty.
std::string FormValue(const FormFields& fields, std::string_view name);

}  // namespace clients::net
