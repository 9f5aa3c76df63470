/*
 * Turns JSON text into a tree, refusing repeated keys, and places complaints by line and column.
 * Parsing feeds the library's events to DocumentBuilder, which fills the tree in place and keeps
 * the cause when it stops. Tree values carry no positions, so for a message TextWalker reads the
 * text again along a JSON path, OffsetOf returns the byte offset reached, and PositionOf and
 * Placed build the message from it. DocumentBuilder::Path writes the path syntax that OffsetOf
 * reads, so the two must change together. The functions in the json namespace convert single
 * values and word messages.
 */
#include "engine/json_document.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace engine {
namespace {

using Json = nlohmann::json;

// Builds the document from the parser's events, so that what the library lets pass is refused
// here: a key twice in one object (the later would silently win, where an unknown key is an
// error), and a number overflow is placed by line and column like a syntax error.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DocumentBuilder(Json& root) : root_(root) {}

  // An event returns true to go on and false to stop the parse. Put does not return null, so a
  // plain value never stops it.
  bool null() { return Put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return Put(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) { return Put(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return Put(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return Put(Json(value)) != nullptr; }
  bool string(string_t& value) { return Put(Json(std::move(value))) != nullptr; }
  // JSON text has no binary values; the library's SAX interface asks for this handler all the
  // same.
  bool binary(binary_t& value) { return Put(Json::binary(std::move(value))) != nullptr; }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(string_t& name) {
    Json& object = *open_.back().value;
    // Checked before the value arrives, since Put would overwrite the first member through
    // container[key_]. The path is taken now, while open_ still ends at the object that holds the
    // key.
    if (object.contains(name)) {
      duplicatePath_ = Path();
      duplicateKey_ = name;
      return false;
    }
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    errorPosition_ = position;
    std::string what = e.what();
    // The library's text begins with a bracketed exception id, which both branches cut off. A
    // syntax error goes on with "parse error ", 12 characters, and already names its line and
    // column. An overflow names no place, so errorPosition_ is kept for Problem to work one out.
    std::size_t at = what.find("parse error ");
    if (at != std::string::npos) {
      syntax_ = what.substr(at + 12);  // "at line 3, column 5: syntax error ..."
    } else {
      overflow_ = what.substr(what.find(']') + 2);  // "number overflow parsing '1e999'"
    }
    return false;
  }

  // The path is tested as well because a key may itself be empty, while a recorded path holds at
  // least "$".
  bool duplicate() const { return !duplicateKey_.empty() || !duplicatePath_.empty(); }
  const std::string& duplicatePath() const { return duplicatePath_; }
  const std::string& duplicateKey() const { return duplicateKey_; }

  // The message after "LABEL: " for a syntax error or an overflow in `text`.
  std::string Problem(std::string_view text) const {
    if (!syntax_.empty()) return "malformed JSON " + syntax_;
    // The position is just past the number; lines and columns count from 1 like the
    // library's own messages.
    std::size_t end = std::min(errorPosition_, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    // No 1 is added to the column: end is one past the last byte of the number, so its distance
    // from lineStart is already that byte's column counted from 1. For "[1e999]" the position is
    // 6, and column 6 is the last 9.
    return "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(end - lineStart) + ": " +
           (overflow_.empty() ? std::string("cannot be read") : overflow_);
  }

 private:
  // The pointer leads into the tree being built. It stays valid while the container is open,
  // because new values go only into the innermost container, so an outer list cannot grow and move
  // its elements meanwhile.
  struct Container {
    Json* value;
    std::string segment;  // how the path names it below its container: ".key" or "[i]"
  };

  // Stores a value where the parse stands: as the root when nothing is open, at the end of a list,
  // or under key_ in an object. It returns the stored value's address, so that Open can have the
  // container filled in place.
  Json* Put(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    Json& slot = container[key_];
    slot = std::move(value);
    return &slot;
  }
  bool Open(Json value) {
    std::string segment;
    if (!open_.empty()) {
      const Json& container = *open_.back().value;
      // Worked out before Put adds the value: the size of the list is then the index the new
      // element will get, 2 for the third one.
      segment = container.is_array() ? "[" + std::to_string(container.size()) + "]" : "." + key_;
    }
    Json* made = Put(std::move(value));
    open_.push_back({made, std::move(segment)});
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }
  // The root's segment is empty, so a root object, its "objects" list and the third element of
  // that list give "$.objects[2]".
  std::string Path() const {
    std::string path = "$";
    for (const Container& o : open_) path += o.segment;
    return path;
  }

  Json& root_;
  std::vector<Container> open_;
  std::string key_;
  std::string duplicatePath_;
  std::string duplicateKey_;
  std::string syntax_;
  std::string overflow_;
  std::size_t errorPosition_ = 0;
};

// Walks the text of a document that parsed, to find where a value starts. Only used for a
// message, so it costs nothing while a file is fine.
class TextWalker {
 public:
  explicit TextWalker(std::string_view text) : text_(text) {}

  std::size_t at() const { return at_; }

  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Leaves the character unread, where Take moves past it. Both skip space first, so the cursor
  // may move even when the answer is false.
  bool Is(char c) {
    SkipSpace();
    return at_ < text_.size() && text_[at_] == c;
  }
  bool Take(char c) {
    if (!Is(c)) return false;
    ++at_;
    return true;
  }

  // Reads a string at the cursor, undoing the escapes.
  bool ReadString(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      // A backslash that is the last byte has nothing to escape and is kept as it stands.
      if (c != '\\' || at_ >= text_.size()) {
        out += c;
        continue;
      }
      char e = text_[at_++];
      switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': AppendCodePoint(out); break;
        // A quote, backslash or slash stands for itself. Undoing escapes matters because paths
        // hold keys as the library decoded them, and the comparison is byte for byte.
        default: out += e; break;
      }
    }
    return false;
  }

  // Moves past the value at the cursor. Without recursion: a file may nest deeper than the
  // call stack goes.
  bool SkipValue() {
    SkipSpace();
    // Counts the open brackets; the value ends when the count is back at 0. For [1, {"a": 2}] it
    // goes 1, 2, 1, 0, while a plain value outside brackets ends after one round.
    std::size_t depth = 0;
    std::string ignored;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        if (!ReadString(ignored)) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
        ++at_;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return false;
        --depth;
        ++at_;
      } else if (depth > 0 && (c == ',' || c == ':')) {
        ++at_;
      } else {
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string_view(",:]} \t\r\n").find(text_[at_]) == std::string_view::npos) ++at_;
        // Only a comma or colon outside brackets gets here without moving the cursor; without this
        // test it would pass for a value of no length.
        if (at_ == start) return false;
      }
      if (depth == 0) return true;
      SkipSpace();
    }
    return false;
  }

  // With the cursor on an array, moves it to element `index`.
  bool EnterElement(std::size_t index) {
    if (!Take('[')) return false;
    for (std::size_t i = 0; i < index; ++i) {
      // A comma must follow each element passed over, so an index beyond the end fails at the
      // closing bracket.
      if (!SkipValue() || !Take(',')) return false;
    }
    SkipSpace();
    // Catches index 0 of an empty list, for which the loop does not run.
    return !Is(']');
  }

  // With the cursor on an object, moves it to the value of the first member whose key starts
  // `rest` and is followed there by the end, '.' or '['; `keyLength` is that key's length.
  bool EnterMember(std::string_view rest, std::size_t& keyLength) {
    if (!Take('{')) return false;
    std::string key;
    do {
      if (!ReadString(key) || !Take(':')) return false;
      // A key may itself hold dots or brackets, so the path is not split beforehand; each key is
      // tried against its front. For "size.x" the key "size" fits and keyLength is 4, while "si"
      // does not, because a 'z' follows it.
      if (rest.starts_with(key) && (rest.size() == key.size() || rest[key.size()] == '.' || rest[key.size()] == '[')) {
        keyLength = key.size();
        SkipSpace();
        return true;
      }
      if (!SkipValue()) return false;
    } while (Take(','));
    return false;
  }

  // With the cursor on an object, moves it onto the key of the `occurrence`th member named `name`.
  bool FindKey(std::string_view name, int occurrence) {
    if (!Take('{')) return false;
    std::string key;
    int seen = 0;
    do {
      SkipSpace();
      // The offset of the opening quote, taken after the space is skipped, so that a message
      // points to the key and not to its value.
      const std::size_t keyStart = at_;
      if (!ReadString(key) || !Take(':')) return false;
      if (key == name && ++seen == occurrence) {
        at_ = keyStart;
        return true;
      }
      if (!SkipValue()) return false;
    } while (Take(','));
    return false;
  }

  void MoveTo(std::size_t at) { at_ = at; }

 private:
  void AppendCodePoint(std::string& out) {
    // Reads four hex digits and moves the cursor past them. When the first group is not complete,
    // nothing is appended.
    auto hex = [&](std::uint32_t& value) {
      if (at_ + 4 > text_.size()) return false;
      value = 0;
      for (int i = 0; i < 4; ++i) {
        char h = text_[at_++];
        int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
      }
      return true;
    };
    std::uint32_t code = 0;
    if (!hex(code)) return;
    // Characters above 0xFFFF are written as two escapes, each carrying 10 bits. 0xD83D and 0xDE00
    // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last branch below writes as the
    // four bytes F0 9F 98 80.
    if (code >= 0xD800 && code < 0xDC00 && at_ + 6 <= text_.size() && text_[at_] == '\\' && text_[at_ + 1] == 'u') {
      at_ += 2;
      std::uint32_t low = 0;
      if (hex(low)) code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    // Encodes as UTF-8, the form of the keys in the tree. 0xE9 takes the two-byte branch and
    // becomes C3 A9.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Follows a path ("$", then ".key" and "[i]" parts) through the text; stops at the deepest
// part it finds. With `key`, the place is that key's `occurrence`th member in the object at
// the path.
std::size_t OffsetOf(std::string_view text, std::string_view path, std::string_view key = {}, int occurrence = 1) {
  TextWalker walker(text);
  walker.SkipSpace();
  if (path.starts_with('$')) path.remove_prefix(1);
  while (!path.empty()) {
    // Kept because a failed step can leave the cursor somewhere inside the container; the answer
    // is then the start of the last part that was found.
    const std::size_t before = walker.at();
    bool entered = false;
    if (path.front() == '[') {
      std::size_t close = path.find(']');
      std::size_t index = 0;
      // "[]" is refused by close > 1, and a character that is no digit ends the loop; either way
      // the part counts as not found.
      bool number = close != std::string_view::npos && close > 1;
      for (std::size_t i = 1; number && i < close; ++i) {
        number = path[i] >= '0' && path[i] <= '9';
        index = index * 10 + static_cast<std::size_t>(path[i] - '0');
      }
      entered = number && walker.EnterElement(index);
      if (entered) path.remove_prefix(close + 1);
    } else if (path.front() == '.') {
      std::size_t keyLength = 0;
      entered = walker.EnterMember(path.substr(1), keyLength);
      if (entered) path.remove_prefix(1 + keyLength);
    }
    if (!entered) {
      walker.MoveTo(before);
      return before;
    }
  }
  if (!key.empty()) {
    // The start of the object, used as the place when it does not hold the key.
    const std::size_t container = walker.at();
    if (!walker.FindKey(key, occurrence)) return container;
  }
  return walker.at();
}

TextPosition PositionOf(std::string_view text, std::size_t offset) {
  TextPosition position;
  std::size_t lineStart = 0;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      lineStart = i + 1;
    }
  }
  position.column = static_cast<int>(offset - lineStart) + 1;
  return position;
}

std::string Placed(std::string_view label, TextPosition position, std::string_view path, std::string_view problem) {
  return std::string(label) + ": line " + std::to_string(position.line) + ", column " + std::to_string(position.column) +
         ": " + std::string(path) + ": " + std::string(problem);
}

}  // namespace

Result<JsonDocument> JsonDocument::Parse(std::string text, std::string label) {
  JsonDocument document;
  DocumentBuilder builder(document.root_);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    if (builder.duplicate()) {
      // The second occurrence is the one that stopped the parse, so the message points there.
      TextPosition where = PositionOf(text, OffsetOf(text, builder.duplicatePath(), builder.duplicateKey(), 2));
      return Error{Placed(label, where, builder.duplicatePath(),
                          "the key " + json::Quoted(builder.duplicateKey()) + " appears twice in this object (each key once)")};
    }
    return Error{label + ": " + builder.Problem(text)};
  }
  // Moved only after the parse has succeeded, since both error messages above still read the text
  // and the label.
  document.text_ = std::move(text);
  document.label_ = std::move(label);
  return document;
}

Result<JsonDocument> JsonDocument::Load(const std::filesystem::path& file, std::string label) {
  // Binary mode keeps the bytes as they are stored, so offsets match the file. An empty file opens
  // without trouble and is then refused by Parse as malformed.
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{label + ": cannot open the file"};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(std::move(text).str(), std::move(label));
}

// Walks the text from its start at each call, which is fine for a message but slow for every value
// of a large file.
TextPosition JsonDocument::Locate(std::string_view path) const { return PositionOf(text_, OffsetOf(text_, path)); }

std::string JsonDocument::ErrorAt(std::string_view path, std::string_view problem) const {
  return Placed(label_, Locate(path), path, problem);
}

Result<void> JsonDocument::CheckKeys(const nlohmann::json& entry, std::string_view path,
                                     std::span<const std::string_view> accepted) const {
  // The keys come from entry but the place comes from path alone, so the caller must pass the path
  // of that same object.
  std::optional<std::string> key = json::UnknownKey(entry, accepted);
  if (!key) return {};
  return Error{ErrorAtKey(path, *key, json::UnknownKeyProblem(*key, accepted))};
}

std::string JsonDocument::ErrorAtKey(std::string_view path, std::string_view key, std::string_view problem) const {
  return Placed(label_, PositionOf(text_, OffsetOf(text_, path, key)), path, problem);
}

namespace json {

std::string KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "true or false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "a value of another kind";
  }
}

std::string Join(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string Join(std::initializer_list<std::string_view> names) {
  // The span only views the list's elements, which live until this call is over.
  return Join(std::span<const std::string_view>(names.begin(), names.size()));
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool ReadWholeNumber(const Json& value, std::int64_t& out) {
  // Tested first, because is_number_integer is true for unsigned values too. 9223372036854775808,
  // one above the int64 maximum, is refused here and not wrapped to a negative number.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(number);
    return true;
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return true;
  }
  return false;
}

bool ReadWhole(const Json& value, int& out, int lowest, int highest) {
  if (!value.is_number()) return false;
  double number = value.get<double>();
  // A double holds every 32-bit int exactly, so the comparisons lose nothing, and the range is
  // checked before the cast. 3.0 gives 3; 3.5 differs from its floor and is refused. On failure
  // out keeps its old value.
  if (number != std::floor(number) || number < lowest || number > highest) return false;
  out = static_cast<int>(number);
  return true;
}

bool ReadFinite(const Json& value, float& out) {
  if (!value.is_number()) return false;
  double number = value.get<double>();
  // Compared as a double, before the cast: 1e39 is finite there but above the largest float, about
  // 3.4e38.
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(number);
  return true;
}

// The entry must be an object, as a list's iterator throws when asked for a key. The library's
// default object is sorted by key, so of several unknown keys the first by name is returned, not
// the first in the file.
std::optional<std::string> UnknownKey(const Json& entry, std::span<const std::string_view> accepted) {
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (std::find(accepted.begin(), accepted.end(), it.key()) == accepted.end()) return it.key();
  }
  return std::nullopt;
}

std::string UnknownKeyProblem(std::string_view key, std::span<const std::string_view> accepted) {
  return "unknown key " + Quoted(key) + " (accepted: " + Join(accepted) + ")";
}

}  // namespace json
}  // namespace engine
