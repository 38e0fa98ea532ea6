// The failure-message table.
#include "framework/ending/failure_messages.h"

namespace hingework {

namespace {

// Turns a numeric failure code into words by a linear search of a constant table; FailureWords
// builds on FailureMessage, so both word a code alike.
struct Message {
  int code;
  const char* text;
};

// clang-format off
constexpr Message kMessages[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax Error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal Function Call"},
    {6, "Overflow"},
    {7, "Out of Memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate Definition"},
    {11, "Division by Zero"},
    {13, "Type Mismatch"},
    {14, "Out of String Space"},
    {24, "Device Timeout"},
    {26, "FOR without NEXT"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {50, "FIELD overflow"},
    {52, "Bad File Number"},
    {53, "File not found"},
    {54, "Bad File Mode"},
    {55, "File already OPEN"},
    {57, "Device I/O Error"},
    {58, "File Already Exists"},
    {61, "Disk Full"},
    {62, "Input Past End"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};
// clang-format on

}  // namespace

const char* FailureMessage(int code) {
  // The codes have gaps, so a code is matched by value and cannot serve as an index.
  for (const Message& message : kMessages) {
    if (message.code == code) return message.text;
  }
  // Codes such as 0, 8 or 12 end here, so the result is never null and FailureWords can build a
  // string from it.
  return "Undefined error";
}

std::string FailureWords(int code, const std::string& reason) {
  // The parentheses make a std::string first, since two char pointers cannot be added: 53 with
  // "MENU" gives "File not found: MENU".
  return reason.empty() ? std::string(FailureMessage(code)) : FailureMessage(code) + (": " + reason);
}

}  // namespace hingework
