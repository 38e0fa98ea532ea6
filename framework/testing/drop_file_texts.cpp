// DoorSysText.
#include "framework/testing/drop_file_texts.h"

#include <vector>

namespace fake {

// Entry 0 is a filler, so an index equals the line's number in the file: 10 is the caller's name
// and 19 the minutes left.
std::string DoorSysText(const std::map<int, std::string>& lines) {
  std::vector<std::string> door_sys = {
      "",          "COM1:",     "38400", "8",        "1",           "38400",    "Y",
      "N",         "Y",         "Y",     "JOHN DOE", "SPRINGFIELD", "555-1234", "555-5678",
      "SECRET",    "10",        "5",     "01/15/94", "3600",        "60",       "GR",
      "24",        "N",         "1,2,3", "1",        "12/31/99",    "7",        "Z",
      "2",         "3",         "0",     "1000",     "01/01/70",    "C:\\BBS",  "C:\\BBS\\GEN",
      "Sam Sysop", "JD",        "00:00", "Y",        "N",           "Y",        "7",
      "0",         "12/01/94",  "09:30", "08:15",    "10",          "0",        "100",
      "200",       "A comment", "4",     "12",
  };
  // Numbers must lie between 0 and 52, as the index is unchecked; {19, "5"} leaves the caller five
  // minutes.
  for (const auto& [number, text] : lines) door_sys[static_cast<size_t>(number)] = text;
  std::string file;
  for (size_t i = 1; i < door_sys.size(); ++i) file += door_sys[i] + "\r\n";
  return file;
}

}  // namespace fake
