// Key identifiers: the display names of keyboard and mouse indices.
//
// Joystick and derived key names are composed by OrboKey::GetName, which
// lives with the input manager (Orbo/Input.cpp) because derived names are
// registered there.
#include "Orbo/OrboKey.h"

namespace {

// Names of the keyboard indices with fixed codes (the printable keys are
// named from their character below).
struct FixedKeyName {
  int index;
  const char* name;
};

const FixedKeyName kFixedKeyNames[] = {
    {8, "Backspace"},        {9, "Tab"},
    {13, "Enter"},           {27, "Escape"},
    {32, "Space bar"},       {129, "F1"},
    {130, "F2"},             {131, "F3"},
    {132, "F4"},             {133, "F5"},
    {134, "F6"},             {135, "F7"},
    {136, "F8"},             {137, "F9"},
    {138, "F10"},            {139, "F11"},
    {140, "F12"},            {150, "Caps lock"},
    {151, "Num lock"},       {152, "Scroll lock"},
    {153, "Print screen"},   {154, "Pause"},
    {155, "Left shift"},     {156, "Right shift"},
    {157, "Left control"},   {158, "Right control"},
    {159, "Left alt"},       {160, "Right alt"},
    {161, "Left gui"},       {162, "Right gui"},
    {166, "Right"},          {167, "Left"},
    {168, "Up"},             {169, "Down"},
    {170, "Key pad /"},      {171, "Key pad *"},
    {172, "Key pad -"},      {173, "Key pad +"},
    {174, "Key pad enter"},  {175, "Key pad ."},
    {176, "Key pad ="},      {177, "Key pad 0"},
    {178, "Key pad 1"},      {179, "Key pad 2"},
    {180, "Key pad 3"},      {181, "Key pad 4"},
    {182, "Key pad 5"},      {183, "Key pad 6"},
    {184, "Key pad 7"},      {185, "Key pad 8"},
    {186, "Key pad 9"},      {190, "Delete"},
    {191, "Home"},           {192, "Insert"},
    {193, "End"},            {194, "Page up"},
    {195, "Page down"},      {300, "Mouse up"},
    {301, "Mouse right"},    {302, "Mouse down"},
    {303, "Mouse left"},     {304, "Mouse wheel up"},
    {305, "Mouse wheel down"},       {306, "Left mouse button"},
    {307, "Right mouse button"},     {308, "Middle mouse button"},
    {309, "Mouse button #4"},        {310, "Mouse button #5"},
    {311, "Mouse button #6"},        {312, "Mouse button #7"},
    {313, "Mouse button #8"},
};

// One-character names of the printable keys, indexed by code; upper case for letters.
struct PrintableNames {
  char text[128][2];
  PrintableNames() {
    for (int i = 0; i < 128; i++) text[i][0] = text[i][1] = 0;
    const char* printable = "',-./0123456789;=[\\]`";
    for (const char* p = printable; *p; p++) text[int(*p)][0] = *p;
    for (int c = 'a'; c <= 'z'; c++) text[c][0] = char(c - 'a' + 'A');
  }
};

}  // namespace

const char* GetKeyboardKeyName(int index) {
  if (index == -2) return "None";
  if (index == -1) return "Any";
  for (const FixedKeyName& k : kFixedKeyNames)
    if (k.index == index) return k.name;
  static const PrintableNames printable;
  if (index >= 0 && index < 128) return printable.text[index];
  return "";
}
