// Key identifiers: one small value for every key-like input.
//
// An OrboKey is (index, device). Device -1 is the keyboard and mouse, -2 the
// same key on any joystick, -3 the named derived keys of the input manager,
// and 0, 1, ... are joysticks. Printable keyboard keys use the code of their
// unshifted character (letters their lower-case code); other keys have fixed
// codes listed below.
#ifndef ORBO_ORBOKEY_H
#define ORBO_ORBOKEY_H

#include <cstdint>
#include <string>

const int kDeviceKeyboard = -1;
const int kDeviceAnyJoystick = -2;
const int kDeviceDerived = -3;

const int kNumKeyboardKeys = 314;  // keyboard 0..299, mouse 300..313
const int kNumJoystickKeys = 60;   // axes 0..11, hats 12..27, buttons 28..59
const int kFirstMouseKey = 300;

struct OrboKey {
  constexpr OrboKey() : index(-2), device(-1) {}
  constexpr OrboKey(int index_, int device_)
      : index(int16_t(index_)), device(int16_t(device_)) {}

  bool operator==(const OrboKey& k) const { return index == k.index && device == k.device; }
  bool operator!=(const OrboKey& k) const { return !(*this == k); }
  // Orders by device, then index (for sets and maps).
  bool operator<(const OrboKey& k) const {
    return device != k.device ? device < k.device : index < k.index;
  }

  bool IsDerivedKey() const { return device == kDeviceAnyJoystick || device == kDeviceDerived; }
  // Device -1, below 300, and neither kNoKey nor kAnyKey.
  bool IsKeyboardKey() const { return device == kDeviceKeyboard && index >= 0 && index < 300; }
  bool IsMouseKey() const { return device == kDeviceKeyboard && index >= 300; }
  // Any device but -1 (the derived devices included).
  bool IsJoystickKey() const { return device != kDeviceKeyboard; }
  // The four motion directions and the two wheel directions.
  bool IsMouseMotion() const { return device == kDeviceKeyboard && index >= 300 && index <= 305; }
  bool IsJoystickAxis() const { return IsJoystickKey() && index >= 0 && index <= 11; }
  bool IsJoystickAxisPos() const { return IsJoystickAxis() && index % 2 == 0; }
  bool IsJoystickAxisNeg() const { return IsJoystickAxis() && index % 2 == 1; }
  bool IsJoystickHat() const { return IsJoystickKey() && index >= 12 && index <= 27; }
  bool IsJoystickHatUp() const { return IsJoystickHat() && index % 4 == 0; }
  bool IsJoystickHatRight() const { return IsJoystickHat() && index % 4 == 1; }
  bool IsJoystickHatDown() const { return IsJoystickHat() && index % 4 == 2; }
  bool IsJoystickHatLeft() const { return IsJoystickHat() && index % 4 == 3; }
  bool IsJoystickButton() const { return IsJoystickKey() && index >= 28 && index <= 59; }
  bool IsMotionKey() const { return IsMouseMotion() || IsJoystickAxis() || IsJoystickHat(); }
  // Left/right shift, control, alt and the derived Shift, Control, Alt; not gui or caps lock.
  bool IsModifierKey() const {
    return (device == kDeviceKeyboard && index >= 155 && index <= 160) ||
           (device == kDeviceDerived && index >= 0 && index <= 2);
  }
  // Every key except Pause, kNoKey and kAnyKey.
  bool IsTrackable() const {
    return device != kDeviceKeyboard || (index != 154 && index != -2 && index != -1);
  }

  int GetJoystickAxisNumber() const { return index / 2; }
  int GetJoystickHatNumber() const { return (index - 12) / 4; }
  int GetJoystickButtonNumber() const { return index - 28; }

  // The display name ("A", "Space bar", "Joystick #1 button #3", "Shift", ...);
  // empty for a keyboard index without a key. A joystick-device key whose
  // index is outside 0..59 fails an assertion.
  std::string GetName() const;

  int16_t index;
  int16_t device;
};

// The name of a keyboard or mouse index (device -1); empty when it has none.
const char* GetKeyboardKeyName(int index);

constexpr OrboKey kNoKey(-2, -1);
constexpr OrboKey kAnyKey(-1, -1);

constexpr OrboKey kKeyBackspace(8, -1), kKeyTab(9, -1), kKeyEnter(13, -1), kKeyReturn(13, -1),
    kKeyEscape(27, -1);
constexpr OrboKey kKeyF1(129, -1), kKeyF2(130, -1), kKeyF3(131, -1), kKeyF4(132, -1),
    kKeyF5(133, -1), kKeyF6(134, -1), kKeyF7(135, -1), kKeyF8(136, -1), kKeyF9(137, -1),
    kKeyF10(138, -1), kKeyF11(139, -1), kKeyF12(140, -1);
constexpr OrboKey kKeyCapsLock(150, -1), kKeyNumLock(151, -1), kKeyScrollLock(152, -1),
    kKeyPrintScreen(153, -1), kKeyPause(154, -1);
constexpr OrboKey kKeyLeftShift(155, -1), kKeyRightShift(156, -1), kKeyLeftControl(157, -1),
    kKeyRightControl(158, -1), kKeyLeftAlt(159, -1), kKeyRightAlt(160, -1),
    kKeyLeftGui(161, -1), kKeyRightGui(162, -1);
constexpr OrboKey kKeyRight(166, -1), kKeyLeft(167, -1), kKeyUp(168, -1), kKeyDown(169, -1);
constexpr OrboKey kKeyPadDivide(170, -1), kKeyPadMultiply(171, -1), kKeyPadMinus(172, -1),
    kKeyPadPlus(173, -1), kKeyPadEnter(174, -1), kKeyPadDecimal(175, -1),
    kKeyPadEquals(176, -1);
constexpr OrboKey kKeyPad0(177, -1), kKeyPad1(178, -1), kKeyPad2(179, -1), kKeyPad3(180, -1),
    kKeyPad4(181, -1), kKeyPad5(182, -1), kKeyPad6(183, -1), kKeyPad7(184, -1),
    kKeyPad8(185, -1), kKeyPad9(186, -1);
constexpr OrboKey kKeyDelete(190, -1), kKeyHome(191, -1), kKeyInsert(192, -1), kKeyEnd(193, -1),
    kKeyPageUp(194, -1), kKeyPageDown(195, -1);
constexpr OrboKey kKeyMouseUp(300, -1), kKeyMouseRight(301, -1), kKeyMouseDown(302, -1),
    kKeyMouseLeft(303, -1), kKeyMouseWheelUp(304, -1), kKeyMouseWheelDown(305, -1),
    kKeyMouseLeftButton(306, -1), kKeyMouseRightButton(307, -1),
    kKeyMouseMiddleButton(308, -1);

// The 21 basic derived keys (device -3, indices 0 to 20), made by Input::InitDerivedKeys.
constexpr OrboKey kKeyEitherShift(0, -3), kKeyEitherControl(1, -3), kKeyEitherAlt(2, -3);
constexpr OrboKey kGuiKeyPageUp(3, -3), kGuiKeyPageRight(4, -3), kGuiKeyPageDown(5, -3),
    kGuiKeyPageLeft(6, -3);
constexpr OrboKey kGuiKeyScrollUp(7, -3), kGuiKeyScrollRight(8, -3), kGuiKeyScrollDown(9, -3),
    kGuiKeyScrollLeft(10, -3);
constexpr OrboKey kGuiKeyUp(11, -3), kGuiKeyRight(12, -3), kGuiKeyDown(13, -3),
    kGuiKeyLeft(14, -3);
constexpr OrboKey kGuiKeyConfirm(15, -3), kGuiKeyCancel(16, -3), kGuiKeyPrimaryClick(17, -3),
    kGuiKeySecondaryClick(18, -3);
constexpr OrboKey kGuiKeySelectNext(19, -3), kGuiKeySelectPrev(20, -3);

#endif  // ORBO_ORBOKEY_H
