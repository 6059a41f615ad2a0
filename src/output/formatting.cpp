// The small text operations of the whole program. Texts hold at most 255
// characters; longer results are cut, never refused.
#include "output/output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace zelkor {

namespace {
constexpr std::size_t TEXT_LIMIT = 255;

// Without a branch, as in the eight-byte steps of copyUpperCase.
char upperAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  const bool lower = static_cast<unsigned char>(u - 'a') < 26;
  return static_cast<char>(u - (lower ? 'a' - 'A' : 0));
}
} // namespace

std::string hexText(std::uint32_t value, int digits) {
  std::string text;
  appendHex(text, value, digits);
  return text;
}

std::string intToText(std::int16_t value) { return std::to_string(value); }

std::string replicate(char c, int count) {
  return std::string(static_cast<std::size_t>(std::clamp(count, 0, 80)), c);
}

void appendPaddedRight(std::string &out, std::string_view text, int width) {
  const auto n = static_cast<std::size_t>(std::clamp(width, 0, 255));
  const std::size_t from = out.size();
  out.resize(from + n);
  putPaddedRight(out.data() + from, text, n);
}

std::string padRight(std::string_view text, int width) {
  std::string result;
  appendPaddedRight(result, text, width);
  return result;
}

// Texts are cut to their limit first, so that no blank is left at the end.
std::string trimRight(std::string_view text) {
  text = text.substr(0, std::min(text.size(), TEXT_LIMIT));
  if (text.empty()) return {};
  const std::size_t last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return " ";
  return std::string(text.substr(0, last + 1));
}

std::string trimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, TEXT_LIMIT));
}

// Sixteen characters at a time, as every line read is upper-cased, in a
// vector of bytes that the compiler maps onto the machine's own (or onto
// plain words where it has none). A byte is a lower-case letter when it lies
// in 'a'..'z'. Upper-casing twice changes nothing, so a text of sixteen
// characters or more ends with its last sixteen once more (read from the
// source, which the copy leaves as it is, or was made upper case already when
// the copy is in place); a shorter one goes eight at a time in a word, the
// same way, or byte by byte.
void copyUpperCase(char *out, const char *in, std::size_t n) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  const auto upperSixteen = [out, in](std::size_t at) {
    Bytes bytes;
    std::memcpy(&bytes, in + at, sizeof bytes);
    const auto lower = static_cast<Bytes>(bytes - static_cast<unsigned char>('a') <
                                          static_cast<unsigned char>(26));
    bytes -= lower & static_cast<unsigned char>('a' - 'A');
    std::memcpy(out + at, &bytes, sizeof bytes);
  };
  constexpr std::uint64_t ONES = 0x0101010101010101;
  constexpr std::uint64_t TOPS = 0x80 * ONES;
  const auto upperEight = [out, in](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, in + at, sizeof word);
    const std::uint64_t low = word & ~TOPS;
    const std::uint64_t fromA = low + (0x80 - 'a') * ONES;       // top bit set: at least 'a'
    const std::uint64_t beyondZ = low + (0x80 - 'z' - 1) * ONES; // top bit set: beyond 'z'
    const std::uint64_t lower = fromA & ~beyondZ & ~word & TOPS;
    word -= lower >> 2; // 0x80 >> 2 is the 0x20 between the two cases
    std::memcpy(out + at, &word, sizeof word);
  };
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 <= n; i += 16) upperSixteen(i);
    upperSixteen(n - 16);
  } else if (n >= 8) {
    upperEight(0);
    upperEight(n - 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = upperAscii(in[i]);
  }
}

void toUpperCase(std::string &text) { copyUpperCase(text.data(), text.data(), text.size()); }

std::string upperCase(std::string_view text) {
  std::string result(text.substr(0, TEXT_LIMIT));
  toUpperCase(result);
  return result;
}

void splitFirstWord(std::string &text, std::string &word) {
  text = trimLeft(text);
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    word = text;
    text.clear();
  } else {
    word = text.substr(0, blank);
    text = trimLeft(std::string_view(text).substr(blank));
  }
}

std::string padLeft(std::string_view text, int width) {
  std::string result(text);
  if (static_cast<int>(result.size()) < width)
    result.insert(0, static_cast<std::size_t>(width) - result.size(), ' ');
  return result;
}

void appendRightAligned(std::string &out, long value, int width) {
  constexpr int ROOM = 24; // more than the digits of any long
  char text[ROOM];
  char *const end = text + ROOM;
  if (value >= 0 && value <= 0xFFFFFFFFL && width <= ROOM) {
    // The usual line numbers and counts, in one append.
    const char *first = putRightAligned(end, static_cast<std::uint32_t>(value), width);
    out.append(first, static_cast<std::size_t>(end - first));
    return;
  }
  const char *digitsEnd = std::to_chars(text, end, value).ptr;
  const auto length = static_cast<int>(digitsEnd - text);
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(text, static_cast<std::size_t>(length));
}

std::string rightAligned(long value, int width) {
  std::string text;
  appendRightAligned(text, value, width);
  return text;
}

} // namespace zelkor
