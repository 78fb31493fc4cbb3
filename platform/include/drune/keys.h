// The keyboard, written once: every virtual key the platform knows, its name
// in scripts, and the characters it types on a US layout. The API face's VK_
// constants, the display backend's key mapping and the script parser all
// read this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drune::keys {

struct Key {
  std::uint16_t vk;
  std::string_view name;  // upper case; the script language's name when `script`
  char plain;             // the character it types on a US layout, 0 for none
  char shifted;           // the same with Shift held
  bool script;            // scripts may name it
};

inline constexpr Key kKeys[] = {
    {0x08, "BACK", 8, 8, true},
    {0x09, "TAB", 9, 9, true},
    {0x0C, "CLEAR", 0, 0, false},
    {0x0D, "ENTER", 13, 13, true},
    {0x10, "SHIFT", 0, 0, true},
    {0x11, "CTRL", 0, 0, true},
    {0x12, "ALT", 0, 0, true},
    {0x13, "PAUSE", 0, 0, false},
    {0x14, "CAPSLOCK", 0, 0, false},
    {0x1B, "ESCAPE", 27, 27, true},
    {0x20, "SPACE", ' ', ' ', true},
    {0x21, "PAGEUP", 0, 0, false},
    {0x22, "PAGEDOWN", 0, 0, false},
    {0x23, "END", 0, 0, true},
    {0x24, "HOME", 0, 0, true},
    {0x25, "LEFT", 0, 0, true},
    {0x26, "UP", 0, 0, true},
    {0x27, "RIGHT", 0, 0, true},
    {0x28, "DOWN", 0, 0, true},
    {0x2C, "PRINTSCREEN", 0, 0, false},
    {0x2D, "INSERT", 0, 0, false},
    {0x2E, "DELETE", 0, 0, true},
    {0x30, "0", '0', ')', true},
    {0x31, "1", '1', '!', true},
    {0x32, "2", '2', '@', true},
    {0x33, "3", '3', '#', true},
    {0x34, "4", '4', '$', true},
    {0x35, "5", '5', '%', true},
    {0x36, "6", '6', '^', true},
    {0x37, "7", '7', '&', true},
    {0x38, "8", '8', '*', true},
    {0x39, "9", '9', '(', true},
    {0x41, "A", 'a', 'A', true},
    {0x42, "B", 'b', 'B', true},
    {0x43, "C", 'c', 'C', true},
    {0x44, "D", 'd', 'D', true},
    {0x45, "E", 'e', 'E', true},
    {0x46, "F", 'f', 'F', true},
    {0x47, "G", 'g', 'G', true},
    {0x48, "H", 'h', 'H', true},
    {0x49, "I", 'i', 'I', true},
    {0x4A, "J", 'j', 'J', true},
    {0x4B, "K", 'k', 'K', true},
    {0x4C, "L", 'l', 'L', true},
    {0x4D, "M", 'm', 'M', true},
    {0x4E, "N", 'n', 'N', true},
    {0x4F, "O", 'o', 'O', true},
    {0x50, "P", 'p', 'P', true},
    {0x51, "Q", 'q', 'Q', true},
    {0x52, "R", 'r', 'R', true},
    {0x53, "S", 's', 'S', true},
    {0x54, "T", 't', 'T', true},
    {0x55, "U", 'u', 'U', true},
    {0x56, "V", 'v', 'V', true},
    {0x57, "W", 'w', 'W', true},
    {0x58, "X", 'x', 'X', true},
    {0x59, "Y", 'y', 'Y', true},
    {0x5A, "Z", 'z', 'Z', true},
    {0x5B, "LWIN", 0, 0, false},
    {0x5C, "RWIN", 0, 0, false},
    {0x5D, "APPS", 0, 0, false},
    {0x60, "NUMPAD0", '0', '0', false},
    {0x61, "NUMPAD1", '1', '1', false},
    {0x62, "NUMPAD2", '2', '2', false},
    {0x63, "NUMPAD3", '3', '3', false},
    {0x64, "NUMPAD4", '4', '4', false},
    {0x65, "NUMPAD5", '5', '5', false},
    {0x66, "NUMPAD6", '6', '6', false},
    {0x67, "NUMPAD7", '7', '7', false},
    {0x68, "NUMPAD8", '8', '8', false},
    {0x69, "NUMPAD9", '9', '9', false},
    {0x6A, "MULTIPLY", '*', '*', false},
    {0x6B, "ADD", '+', '+', false},
    {0x6D, "SUBTRACT", '-', '-', false},
    {0x6E, "DECIMAL", '.', '.', false},
    {0x6F, "DIVIDE", '/', '/', false},
    {0x70, "F1", 0, 0, true},
    {0x71, "F2", 0, 0, true},
    {0x72, "F3", 0, 0, true},
    {0x73, "F4", 0, 0, true},
    {0x74, "F5", 0, 0, true},
    {0x75, "F6", 0, 0, true},
    {0x76, "F7", 0, 0, true},
    {0x77, "F8", 0, 0, true},
    {0x78, "F9", 0, 0, true},
    {0x79, "F10", 0, 0, true},
    {0x7A, "F11", 0, 0, true},
    {0x7B, "F12", 0, 0, true},
    {0x7C, "F13", 0, 0, false},
    {0x7D, "F14", 0, 0, false},
    {0x7E, "F15", 0, 0, false},
    {0x7F, "F16", 0, 0, false},
    {0x80, "F17", 0, 0, false},
    {0x81, "F18", 0, 0, false},
    {0x82, "F19", 0, 0, false},
    {0x83, "F20", 0, 0, false},
    {0x84, "F21", 0, 0, false},
    {0x85, "F22", 0, 0, false},
    {0x86, "F23", 0, 0, false},
    {0x87, "F24", 0, 0, false},
    {0x90, "NUMLOCK", 0, 0, false},
    {0x91, "SCROLLLOCK", 0, 0, false},
    {0xBA, "SEMICOLON", ';', ':', false},
    {0xBB, "EQUALS", '=', '+', false},
    {0xBC, "COMMA", ',', '<', false},
    {0xBD, "MINUS", '-', '_', false},
    {0xBE, "PERIOD", '.', '>', false},
    {0xBF, "SLASH", '/', '?', false},
    {0xC0, "BACKQUOTE", '`', '~', false},
    {0xDB, "LEFTBRACKET", '[', '{', false},
    {0xDC, "BACKSLASH", '\\', '|', false},
    {0xDD, "RIGHTBRACKET", ']', '}', false},
    {0xDE, "QUOTE", '\'', '"', false},
};

constexpr const Key* ByName(std::string_view upperName) {
  for (const Key& k : kKeys)
    if (k.name == upperName) return &k;
  return nullptr;
}

constexpr const Key* ByVk(std::uint16_t vk) {
  for (const Key& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

// The key that types `c` without Shift on a US layout (letters: their key).
constexpr const Key* ByPlainChar(char c) {
  for (const Key& k : kKeys)
    if (k.plain == c && c != 0 && (k.vk < 0x60 || k.vk > 0x6F)) return &k;
  return nullptr;
}

// The virtual key of a named key; a name not in the table does not compile.
consteval std::uint16_t Vk(std::string_view name) {
  // By index: pointer tests do not evaluate at compile time under the sanitizers.
  for (std::size_t i = 0; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i)
    if (kKeys[i].name == name) return kKeys[i].vk;
  throw "no such key";
}

}  // namespace drune::keys
