// The script parser and reader. A bad line gives a ScriptError whose message
// is one printable line; a good one gives a command; nothing else escapes.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "backends/headless/script.h"

using namespace drune::platform::script;

namespace {

void CheckMessage(const ScriptError& e) {
  std::string_view what = e.what();
  if (what.rfind("script line ", 0) != 0) std::abort();
  for (char c : what) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // One line as given, line breaks and all.
  HeldKeys held;
  try {
    ParseScriptLine(text, 1, held);
  } catch (const ScriptError& e) {
    CheckMessage(e);
  }

  // The whole input as a script, read to its end or its first bad line.
  std::istringstream in(text);
  ScriptReader reader(in);
  try {
    int last = 0;
    while (reader.Next()) {
      if (reader.line() <= last) std::abort();  // every command moves on
      last = reader.line();
    }
  } catch (const ScriptError& e) {
    CheckMessage(e);
    if (e.line() != reader.line()) std::abort();
  }
  return 0;
}
