// The small text operations of the whole program. Texts hold at most 255
// characters; longer results are cut, never refused.
#include "output/output.h"

#include <algorithm>

namespace zelkor {

namespace {
constexpr std::size_t TEXT_LIMIT = 255;
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
} // namespace

std::string hexText(std::uint32_t value, int digits) {
  digits = std::clamp(digits, 0, 8);
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = HEX_DIGITS[value & 0xF];
    value >>= 4;
  }
  return text;
}

std::string intToText(std::int16_t value) { return std::to_string(value); }

std::string replicate(char c, int count) {
  return std::string(static_cast<std::size_t>(std::clamp(count, 0, 80)), c);
}

std::string padRight(std::string_view text, int width) {
  const auto n = static_cast<std::size_t>(std::clamp(width, 0, 255));
  std::string result(text.substr(0, std::min(text.size(), n)));
  result.resize(n, ' ');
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

std::string upperCase(std::string_view text) {
  std::string result(text.substr(0, TEXT_LIMIT));
  for (char &c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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

std::string rightAligned(long value, int width) { return padLeft(std::to_string(value), width); }

} // namespace zelkor
