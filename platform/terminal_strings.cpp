// The parameter expander (a stack machine over %-codes) and padding.
#include "platform/terminal_strings.h"

#include <algorithm>
#include <array>
#include <cstdio>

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
    tenths = std::min<long long>(tenths, kMostPadMs * 10LL);
    const long long count = tenths * padding.baud / (kBitsPerPadChar * 10000LL);
    out.append(static_cast<size_t>(count), padding.filler);
  }
  return out;
}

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
      case 'i': ++params[0], ++params[1]; break;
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
        int value = 0;
        while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') value = value * 10 + (cap[i++] - '0');
        if (i < cap.size() && cap[i] == '}') ++i;
        push(value);
        break;
      }
      case '+': b = pop(), a = pop(), push(a + b); break;
      case '-': b = pop(), a = pop(), push(a - b); break;
      case '*': b = pop(), a = pop(), push(a * b); break;
      case '/': b = pop(), a = pop(), push(b ? a / b : 0); break;
      case 'm': b = pop(), a = pop(), push(b ? a % b : 0); break;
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
        // A printf conversion: [:][flags][width][.precision](d|o|x|X|s).
        size_t start = i - 1;
        if (c == ':') ++start;
        size_t end = start;
        while (end < cap.size() && std::string_view("-+# 0123456789.").find(cap[end]) != std::string_view::npos) ++end;
        if (end >= cap.size() || std::string_view("doxX").find(cap[end]) == std::string_view::npos) break;
        std::string format = "%" + std::string(cap.substr(start, end - start + 1));
        char text[64];
        std::snprintf(text, sizeof text, format.c_str(), pop());
        out += text;
        i = end + 1;
        break;
      }
    }
  }
  return out;
}

}  // namespace platform
