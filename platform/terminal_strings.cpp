// The parameter expander (a stack machine over %-codes) and padding.
#include "platform/terminal_strings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

namespace {

// curses counts a byte as nine bits on the line when it turns a delay into
// pad characters.
constexpr int kBitsPerPadChar = 9;

// Past any real terminal's need: a corrupt entry must not flood the line.
constexpr int kMostPadMs = 5000;

struct Delay {
  int tenths_ms = 0;
  bool proportional = false;
  bool mandatory = false;
  size_t end = 0;  // just past the '>'
};

// Reads $<...> at `at`; false when it is not well formed (then, as for
// tputs, the '$' is an ordinary character).
bool ReadDelay(std::string_view cap, size_t at, Delay& delay) {
  size_t i = at + 2;
  bool digits = false;
  while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') {
    delay.tenths_ms = std::min(delay.tenths_ms * 10 + (cap[i] - '0') * 10, kMostPadMs * 10);
    digits = true;
    ++i;
  }
  if (i < cap.size() && cap[i] == '.') {
    ++i;
    if (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') {
      delay.tenths_ms += cap[i] - '0';
      digits = true;
      ++i;
    }
    while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') ++i;
  }
  for (; i < cap.size() && (cap[i] == '*' || cap[i] == '/'); ++i) {
    (cap[i] == '*' ? delay.proportional : delay.mandatory) = true;
  }
  if (!digits || i >= cap.size() || cap[i] != '>') return false;
  delay.end = i + 1;
  return true;
}

}  // namespace

std::string WithPadding(std::string_view cap, const Padding& padding, int affected) {
  const bool pads = !padding.flow_control && padding.baud >= padding.from_baud;
  // For the whole string: a thousand delays are no more a real need than one.
  long long left_tenths = kMostPadMs * 10LL;
  std::string out;
  out.reserve(cap.size());
  for (size_t i = 0; i < cap.size();) {
    Delay delay;
    if (cap[i] != '$' || i + 1 >= cap.size() || cap[i + 1] != '<' || !ReadDelay(cap, i, delay)) {
      out += cap[i++];
      continue;
    }
    i = delay.end;
    if (!(pads || delay.mandatory) || padding.no_filler) continue;
    long long tenths = delay.tenths_ms;
    if (delay.proportional) tenths *= std::max(affected, 1);
    tenths = std::min(tenths, left_tenths);
    left_tenths -= tenths;
    const long long count = tenths * std::max(padding.baud, 0) / (kBitsPerPadChar * 10000LL);
    out.append(static_cast<size_t>(count), padding.filler);
  }
  return out;
}

namespace {

// Terminfo's arithmetic is C's on a 32-bit int, where an overflow, INT_MIN / -1
// or a long %{} constant is undefined. Here each has the two's-complement
// result a terminal's own C code would have computed: they wrap round.
int Wrapped(int64_t value) { return static_cast<int>(static_cast<uint32_t>(value)); }

int Quotient(int a, int b) { return b == 0 ? 0 : Wrapped(int64_t{a} / b); }

int Remainder(int a, int b) { return b == 0 ? 0 : Wrapped(int64_t{a} % b); }

// No terminal needs a number wider; a corrupt entry must not flood the line.
constexpr int kMostFieldWidth = 64;

// A printf conversion of terminfo: [flags][width][.precision](d|o|x|X),
// read from just past the '%' (and its ':').
struct Conversion {
  std::string flags;
  int width = 0;
  int precision = -1;
  char type = 'd';
  size_t end = 0;  // just past the type
};

int ReadWidth(std::string_view cap, size_t& i) {
  int value = 0;
  while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') {
    value = std::min(value * 10 + (cap[i++] - '0'), kMostFieldWidth);
  }
  return value;
}

bool ReadConversion(std::string_view cap, size_t i, Conversion& conversion) {
  for (; i < cap.size() && std::string_view("-+# 0").find(cap[i]) != std::string_view::npos; ++i) {
    if (conversion.flags.find(cap[i]) == std::string::npos) conversion.flags += cap[i];
  }
  conversion.width = ReadWidth(cap, i);
  if (i < cap.size() && cap[i] == '.') conversion.precision = ReadWidth(cap, ++i);
  if (i >= cap.size() || std::string_view("doxX").find(cap[i]) == std::string_view::npos) return false;
  conversion.type = cap[i];
  conversion.end = i + 1;
  return true;
}

// The conversion as printf makes it, from a format of known parts only.
std::string Formatted(Conversion conversion, int value) {
  // '#' means nothing to printf's %d.
  if (conversion.type == 'd') std::erase(conversion.flags, '#');
  std::string format = "%" + conversion.flags;
  if (conversion.width > 0) format += std::to_string(conversion.width);
  if (conversion.precision >= 0) format += "." + std::to_string(conversion.precision);
  format += conversion.type;
  char text[2 * kMostFieldWidth];
  const int length = conversion.type == 'd'
                         ? std::snprintf(text, sizeof text, format.c_str(), value)
                         : std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned>(value));
  if (length < 0) return {};
  return {text, std::min(static_cast<size_t>(length), sizeof text - 1)};
}

}  // namespace

// Terminfo's parameter language: a stack machine over %-codes. Cursor
// addressing needs little of it, but what it uses varies by terminal.
std::string ExpandParameters(std::string_view cap, int p1, int p2) {
  std::array<int, 9> params = {p1, p2};
  std::array<int, 26> variables{};
  std::array<int, 16> stack{};
  size_t depth = 0;
  auto push = [&](int value) {
    if (depth < stack.size()) stack[depth++] = value;
  };
  auto pop = [&]() { return depth > 0 ? stack[--depth] : 0; };
  // Skips from a %t or %e to the part that runs next; `to_else` stops at a
  // matching %e as well as at %;.
  auto skip = [&](size_t i, bool to_else) {
    int nesting = 0;
    while (i + 1 < cap.size()) {
      if (cap[i] != '%') {
        ++i;
        continue;
      }
      char c = cap[i + 1];
      i += 2;
      if (c == '?') ++nesting;
      if (c == ';' && nesting-- == 0) return i;
      if (c == 'e' && nesting == 0 && to_else) return i;
    }
    return cap.size();
  };

  std::string out;
  size_t i = 0;
  while (i < cap.size()) {
    char c = cap[i];
    if (c == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      // Padding is for WithPadding to weigh, after the expansion.
      size_t end = cap.find('>', i);
      end = end == std::string_view::npos ? cap.size() : end + 1;
      out += cap.substr(i, end - i);
      i = end;
      continue;
    }
    if (c != '%' || i + 1 >= cap.size()) {
      out += c;
      ++i;
      continue;
    }
    c = cap[++i];
    ++i;
    int a = 0, b = 0;
    switch (c) {
      case '%': out += '%'; break;
      case 'c': out += static_cast<char>(pop()); break;
      case 'i':
        params[0] = Wrapped(int64_t{params[0]} + 1);
        params[1] = Wrapped(int64_t{params[1]} + 1);
        break;
      case 'p':
        if (i < cap.size() && cap[i] >= '1' && cap[i] <= '9') push(params[cap[i++] - '1']);
        break;
      case 'P':
        if (i < cap.size() && cap[i] >= 'a' && cap[i] <= 'z') variables[cap[i++] - 'a'] = pop();
        break;
      case 'g':
        if (i < cap.size() && cap[i] >= 'a' && cap[i] <= 'z') push(variables[cap[i++] - 'a']);
        break;
      case '\'':
        if (i < cap.size()) push(static_cast<unsigned char>(cap[i++]));
        if (i < cap.size() && cap[i] == '\'') ++i;
        break;
      case '{': {
        uint32_t value = 0;
        for (; i < cap.size() && cap[i] >= '0' && cap[i] <= '9'; ++i) {
          value = value * 10 + static_cast<uint32_t>(cap[i] - '0');
        }
        if (i < cap.size() && cap[i] == '}') ++i;
        push(Wrapped(value));
        break;
      }
      case '+': b = pop(), a = pop(), push(Wrapped(int64_t{a} + b)); break;
      case '-': b = pop(), a = pop(), push(Wrapped(int64_t{a} - b)); break;
      case '*': b = pop(), a = pop(), push(Wrapped(int64_t{a} * b)); break;
      case '/': b = pop(), a = pop(), push(Quotient(a, b)); break;
      case 'm': b = pop(), a = pop(), push(Remainder(a, b)); break;
      case '&': b = pop(), a = pop(), push(a & b); break;
      case '|': b = pop(), a = pop(), push(a | b); break;
      case '^': b = pop(), a = pop(), push(a ^ b); break;
      case '=': b = pop(), a = pop(), push(a == b); break;
      case '<': b = pop(), a = pop(), push(a < b); break;
      case '>': b = pop(), a = pop(), push(a > b); break;
      case 'A': b = pop(), a = pop(), push(a && b); break;
      case 'O': b = pop(), a = pop(), push(a || b); break;
      case '!': push(!pop()); break;
      case '~': push(~pop()); break;
      case '?':
      case ';': break;
      case 't':
        if (!pop()) i = skip(i, true);
        break;
      case 'e': i = skip(i, false); break;
      default: {
        // Anything else is a printf conversion or nothing.
        Conversion conversion;
        if (!ReadConversion(cap, c == ':' ? i : i - 1, conversion)) break;
        out += Formatted(conversion, pop());
        i = conversion.end;
        break;
      }
    }
  }
  return out;
}

}  // namespace platform
